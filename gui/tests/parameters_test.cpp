// Parameter records and the number reading of the dialogs.

#include <gtest/gtest.h>

#include "language.h"
#include "number_text.h"
#include "parameters.h"

namespace marl {
namespace {

TEST(Parameters, DefaultsAreThoseOfAnUntouchedDialog) {
  // The record is built with no dialog involved, so these values come from its own construction.
  const AasParameters aas;
  EXPECT_EQ(aas.language, 1);
  EXPECT_EQ(aas.dataFileName, nullptr);
  EXPECT_TRUE(aas.workFolder.empty());
  EXPECT_EQ(aas.recordCount, 0u);
  EXPECT_EQ(aas.discardedCount, 0u);
  EXPECT_FALSE(aas.blockEffect);
  EXPECT_EQ(aas.jackknifeKind, 1);  // "Cell"
  EXPECT_EQ(aas.jackknifeNumber, 1);
  EXPECT_EQ(aas.predictionMethod, 0);  // "AUP"
  EXPECT_EQ(aas.condition, 0);
  EXPECT_EQ(aas.conditionType, 0);
  EXPECT_EQ(aas.conditionStep, 1);
  EXPECT_TRUE(aas.variance);
  EXPECT_TRUE(aas.covariance);
  EXPECT_FALSE(aas.heterosis);
  EXPECT_FALSE(aas.correlationWithAgronomy);
  EXPECT_FALSE(aas.seedMaternalCov);
  EXPECT_EQ(aas.seedTraits, 0);

  const QTLParameters qtl;
  EXPECT_EQ(qtl.conditionStep, 1);
  // Joined with ||, the check fails as soon as one of the five flags starts out true.
  EXPECT_FALSE(qtl.blockEffect || qtl.environmentEffect || qtl.conditionFinal || qtl.conditionStepOn || qtl.geVar);

  const RegTrialR_Parameters random;
  EXPECT_EQ(random.genotype, 1);          // "Fixed"
  // Starts at 1 here but at 0 in AasParameters, and the variance flags start off instead of on, so
  // the records cannot share one set of defaults.
  EXPECT_EQ(random.predictionMethod, 1);  // "LUP"
  EXPECT_FALSE(random.variance || random.covariance);
  EXPECT_EQ(random.jackknifeNumber, 1);

  const RegTrialParameters trial;
  EXPECT_EQ(trial.contrastCount(), 0);
  EXPECT_EQ(trial.weightCount(), 0);
  EXPECT_FALSE(trial.ckTransformation || trial.singularTrait || trial.multipleTraits);
}

TEST(Parameters, ContrastAndWeightCountsAreTheContainersSizes) {
  RegTrialParameters trial;
  trial.varietyCount = 5;  // varieties 1, 2 and 5: 3 and 4 stay 0
  // Each row holds one coefficient per variety, five here, and sums to zero: the first sets
  // variety 1 against variety 5.
  trial.singleContrasts = {{1, 0, 0, 0, -1}, {0, 1, 0, 0, -1}};
  trial.multiContrasts = trial.singleContrasts;
  trial.weights = {0.6f, 0.4f};
  // Counts rows, not coefficients: two rows of five give 2, not 10.
  EXPECT_EQ(trial.contrastCount(), 2);
  EXPECT_EQ(trial.weightCount(), 2);
  // The copy has its own rows, so freeing it leaves trial intact.
  std::unique_ptr<Parameters> owned = std::make_unique<RegTrialParameters>(trial);
  owned.reset();  // destruction through the base frees every row
}

TEST(Parameters, LanguageFlagIsAlwaysSet) {
  EXPECT_EQ(ReportLanguageFlag(kSimplifiedChinese), 0);
  EXPECT_EQ(ReportLanguageFlag(kEnglishUS), 1);
  // An id that is neither of the two named languages gets the same flag as English.
  EXPECT_EQ(ReportLanguageFlag(7), 1);
}

TEST(NumberText, WholeIntegersWithinThirtyTwoBits) {
  struct Case {
    const char* text;
    std::optional<int> value;
  };
  // The lowest int is written as a subtraction because 2147483648 does not fit an int literal. One
  // step past either a valid digit string or the range gives no value, not a clamped or partial
  // one.
  for (const Case& c : {Case{"1", 1}, Case{"+7", 7}, Case{"-12", -12}, Case{"0", 0}, Case{"2147483647", 2147483647},
                        Case{"-2147483648", -2147483647 - 1}, Case{"2147483648", std::nullopt},
                        Case{"3000000000", std::nullopt}, Case{"1.5", std::nullopt}, Case{"A1", std::nullopt},
                        Case{"1a", std::nullopt}, Case{"", std::nullopt}, Case{"+", std::nullopt},
                        Case{"+-1", std::nullopt}, Case{" 1", std::nullopt}, Case{"0x1A", std::nullopt}})
    EXPECT_EQ(ParseWholeInt(c.text), c.value) << c.text;
}

// Unlike ParseWholeInt, these readers accept trailing text and never report failure: " 1x" gives 1
// and "1.9" stops at the point. An integer out of range gives 0, the same as no number.
TEST(NumberText, LeadingNumbersOrZero) {
  struct IntCase {
    const char* text;
    int value;
  };
  for (const IntCase& c : {IntCase{"-1", -1}, IntCase{"1", 1}, IntCase{"0", 0}, IntCase{" 1x", 1}, IntCase{"+1", 1},
                           IntCase{"x1", 0}, IntCase{"", 0}, IntCase{"3000000000", 0}, IntCase{"1.9", 1}})
    EXPECT_EQ(LeadingInt(c.text), c.value) << c.text;
  struct FloatCase {
    const char* text;
    float value;
  };
  // Compared exactly, so "+1e-1" must yield the very float that 0.1f denotes.
  for (const FloatCase& c : {FloatCase{"0.6", 0.6f}, FloatCase{"0.25kg", 0.25f}, FloatCase{"-.5", -0.5f},
                             FloatCase{"+1e-1", 0.1f}, FloatCase{"abc", 0.0f}, FloatCase{"", 0.0f}})
    EXPECT_EQ(LeadingFloat(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace marl
