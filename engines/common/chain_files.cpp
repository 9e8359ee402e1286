/*
 * Decides whether a file left in the working folder may be reused, by comparing the present run's
 * fingerprint with the one a tab-separated sidecar stores for that file. The constructor loads the
 * sidecar into records_, and difference and requireLeftFor check a descriptor against that record
 * and the file on disk. A writing run calls claim before it touches a file, which drops the old
 * record at once, and recordClaimed after it has ended well, which stores new ones. Changes to
 * records_ after loading reach the disk through save, which rewrites the whole sidecar.
 */
#include "engines/common/chain_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "run_support/folder_lock.h"
#include "run_support/replaced_file.h"
#include "run_support/run_error.h"
#include "run_support/text_format.h"

namespace marl {
namespace {

// Several descriptors share a name: kBlockFullBlocks, kRows4, kBlocks4 and kHeterosisEstimates are
// all MATRIX.UQ4. A descriptor left out here would be missing from chainFileNames unless another
// one has its name.
constexpr ChainFile kAllFiles[] = {
    chain::kBlockFullRows,         chain::kBlockSampleRows,        chain::kBlockFullBlocks,
    chain::kBlockSampleBlocks,     chain::kBlockEstimates,         chain::kCellEstimates,
    chain::kCellPredictions,       chain::kRows2,                  chain::kRows3,
    chain::kRows4,                 chain::kBlocks4,                chain::kPredictions,
    chain::kHeterosisEstimates,    chain::kHeterosisPredictions,   chain::kEmptyBlockEstimates,
    chain::kContributionEstimates, chain::kContributionPredictions, chain::kFinalTraitEstimates,
    chain::kFinalTraitPredictions, chain::kCrossEstimates0,        chain::kCrossEstimates1,
    chain::kEmptyTraitFile,        chain::kTrialRows,              chain::kTrialBlocks,
    chain::kTrialTransformedTraits,
};

// The keys are matched exactly when the sidecar is read, so renaming one makes existing records of
// that kind unknown and their files count as left by no complete run.
struct ContentName {
  ChainContent content;
  const char* key;          // in the sidecar
  const char* description;  // in messages
};
constexpr ContentName kContentNames[] = {
    {ChainContent::Rows, "rows", "the MINQUE rows of the samples"},
    {ChainContent::Blocks, "blocks", "the rows of Q and of the MINQUE inverse"},
    {ChainContent::Estimates, "estimates", "the estimates of every trait"},
    {ChainContent::FinalTraitEstimates, "final-trait-estimates", "the estimates of the final trait alone"},
    {ChainContent::Predictions, "predictions", "predicted effects"},
    {ChainContent::CrossEstimates, "cross-estimates", "cross estimates of trait pairs"},
    {ChainContent::TransformedTraits, "transformed-traits", "transformed traits"},
    {ChainContent::Empty, "empty", "nothing"},
};

const ContentName& contentName(ChainContent content) {
  for (const ContentName& name : kContentNames)
    if (name.content == content) return name;
  // The last row, Empty, also serves a value that has no row, so it must stay last; a new
  // enumerator without a row would be saved as "empty".
  return kContentNames[std::size(kContentNames) - 1];
}

// Sidecar fields are separated by tabs; a field never holds one.
std::string escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    // The percent sign is escaped as well, to "%25"; otherwise a path that really contains "%09"
    // would come back with a tab in it.
    if (c == '%' || c == '\t' || c == '\n' || c == '\r')
      out += formatText("%%%02X", static_cast<unsigned char>(c));
    else
      out += c;
  }
  return out;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reverses escape. A percent sign not followed by two hex digits is kept as it stands, so damaged
// text never fails here.
std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      // Skips the two digits; the loop's own step passes the percent sign.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Empty fields are kept, so n tabs give n + 1 fields: "a", tab, tab, "b" yields three. The
// constructor relies on this, since it accepts a line by its field count and a digest may be
// empty.
std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// False for a missing name, a directory or another special file; bytes is then left unchanged.
bool regularFileSize(const char* name, unsigned long long& bytes) {
  struct stat s;
  if (::stat(name, &s) != 0 || !S_ISREG(s.st_mode)) return false;
  bytes = static_cast<unsigned long long>(s.st_size);
  return true;
}

std::string jackknifeText(const ChainFingerprint& f) {
  if (f.jackknife == "cell")
    return formatText("the cell jackknife over groups of %d records, %d samples", f.groupSize, f.samples);
  if (f.jackknife == "block") return formatText("the block jackknife, %d samples", f.samples);
  return "no jackknife";
}

}  // namespace

// The set only detects repeats, while the vector keeps the order of kAllFiles. Names are compared
// with case, so MATRIX.UQ3 and matrix.uq3 both stay.
std::vector<std::string> chainFileNames() {
  std::set<std::string> seen;
  std::vector<std::string> names;
  for (const ChainFile& file : kAllFiles)
    if (seen.insert(file.name).second) names.push_back(file.name);
  for (const char* name : {chain::kFingerprintsName, kFolderLockName}) names.push_back(name);
  return names;
}

std::string contentDigest(const std::string& bytes) {
  // Two 64-bit FNV-1a sums with different offsets and primes, and the length.
  std::uint64_t a = 14695981039346656037ull, b = 1099511628211ull * 31ull;
  for (const char c : bytes) {
    // The cast keeps bytes above 127 from being sign-extended, which would make the digest depend
    // on whether char is signed. The products wrap modulo 2^64.
    a = (a ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    b = (b ^ static_cast<unsigned char>(c)) * 0x100000001b3ull * 0x9e3779b97f4a7c15ull;
  }
  return formatText("%016" PRIx64 "%016" PRIx64 "/%zu", a, b, bytes.size());
}

// An empty file that can be read still gives a digest, ending in "/0", and so differs from the
// empty string of an unreadable one.
std::string fileDigest(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return {};
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return file.bad() ? std::string() : contentDigest(bytes);
}

// A missing sidecar just leaves records_ empty. Lines that cannot be used are skipped one by one,
// so a damaged line costs only its own file's record.
ChainFolder::ChainFolder(ChainFingerprint run, std::string writer, std::string dataPath, std::string folder)
    : folder_(std::move(folder)), run_(std::move(run)), writer_(std::move(writer)), dataPath_(std::move(dataPath)) {
  std::ifstream sidecar(path(chain::kFingerprintsName));
  std::string line;
  while (std::getline(sidecar, line)) {
    const std::vector<std::string> f = splitTabs(line);
    // The indexes below follow the 14 fields in the order save writes them; a field added or moved
    // there must be changed here too.
    if (f.size() != 14) continue;
    Record record;
    bool known = false;
    for (const ContentName& name : kContentNames)
      if (f[1] == name.key) {
        record.content = name.content;
        known = true;
      }
    // Without this, a line with an unknown key would pass as Empty, the default content of a
    // Record.
    if (!known) continue;
    try {
      // stoull and stoi throw when there are no digits or the value is out of range, which the
      // handler below turns into a skipped line.
      record.bytes = std::stoull(f[2]);
      record.fingerprint = {.family = unescape(f[3]),
                            .model = f[4],
                            .data = f[5],
                            .traits = f[6],
                            .jackknife = f[7],
                            .groupSize = std::stoi(f[8]),
                            .samples = std::stoi(f[9]),
                            .traitCount = std::stoi(f[10]),
                            .components = std::stoi(f[11])};
    } catch (const std::exception&) {
      continue;  // a damaged line: that file has no fingerprint
    }
    record.writer = unescape(f[12]);
    record.dataPath = unescape(f[13]);
    records_[unescape(f[0])] = std::move(record);
  }
}

// The tests run in a fixed order and only the first mismatch is reported. Size and use come before
// the fingerprint fields, because a changed or differently used file is unfit even if the
// fingerprints agree.
std::string ChainFolder::difference(const ChainFile& file) const {
  const auto found = records_.find(file.name);
  unsigned long long bytes = 0;
  if (found == records_.end() || !regularFileSize(path(file.name).c_str(), bytes)) return "no complete run";
  const Record& r = found->second;
  const ChainFingerprint& f = r.fingerprint;
  std::string what;
  // The size on disk is compared with the one measured when the writing run ended.
  if (r.bytes != bytes)
    what = "a run whose file was changed later";
  else if (r.content != file.content)
    what = formatText("another use (%s)", contentName(r.content).description);
  else if (f.family != run_.family)
    what = formatText("another program family (%s)", f.family.c_str());
  else if (f.model != run_.model)
    what = "another model file";
  else if (f.data != run_.data || f.traits != run_.traits)
    what = "another data set";
  else if (f.jackknife != run_.jackknife || f.groupSize != run_.groupSize || f.samples != run_.samples)
    what = formatText("another jackknife (%s)", jackknifeText(f).c_str());
  else if (f.traitCount != run_.traitCount)
    what = formatText("another trait count (%d traits)", f.traitCount);
  else if (f.components != run_.components)
    what = formatText("another component count (%d components)", f.components);
  else
    return {};
  return what + formatText(" (by %s on %s)", r.writer.c_str(), r.dataPath.c_str());
}

void ChainFolder::requireLeftFor(const ChainFile& file, const char* runFirst) const {
  const std::string what = difference(file);
  if (what.empty()) return;
  // difference returns this text without the "(by ... on ...)" ending, so plain equality works;
  // the two literals must change together.
  if (what == "no complete run")
    throw RunError(formatText("%s was not left by a complete run for this data: run %s on this data first. Quit "
                              "Analysis! \n",
                              file.name, runFirst));
  throw RunError(formatText("%s was written for %s: run %s on this data first. Quit Analysis! \n", file.name,
                            what.c_str(), runFirst));
}

// Must be called before the file is opened for writing: the sidecar is rewritten first, so a run
// that dies midway leaves no record vouching for a half-written file. Claims are kept by name, so
// for descriptors that share a name the last claim decides the recorded content. The returned name
// lacks the folder.
const char* ChainFolder::claim(const ChainFile& file) {
  if (records_.erase(file.name) > 0) save();
  claimed_[file.name] = file.content;
  return file.name;
}

void ChainFolder::remove(const ChainFile& file) {
  std::remove(path(file.name).c_str());
  // Dropping the claim as well keeps recordClaimed from recording a file that something else
  // creates under this name later.
  claimed_.erase(file.name);
  if (records_.erase(file.name) > 0) save();
}

void ChainFolder::recordClaimed() {
  if (claimed_.empty()) return;
  for (const auto& [name, content] : claimed_) {
    // The size is taken now, so the claimed files must be closed or flushed before this call. A
    // claimed file that is gone gets no record, and claim has already dropped its old one.
    unsigned long long bytes = 0;
    if (regularFileSize(path(name).c_str(), bytes))
      records_[name] = Record{.content = content, .fingerprint = run_, .bytes = bytes, .writer = writer_, .dataPath = dataPath_};
  }
  claimed_.clear();
  save();
}

// Writes the complete sidecar to a temporary path and puts it in place with commit, so a failed
// write is never committed. Throws RunError when any step fails.
void ChainFolder::save() const {
  const std::string name = path(chain::kFingerprintsName);
  if (records_.empty()) {
    std::remove(name.c_str());
    return;
  }
  ReplacedFile sidecar(name);
  std::ostringstream text;
  for (const auto& [name, r] : records_) {
    const ChainFingerprint& f = r.fingerprint;
    // Only the free texts are escaped; the digests, jackknife kind and numbers go out raw and must
    // not contain a tab or line break.
    text << escape(name) << '\t' << contentName(r.content).key << '\t' << r.bytes << '\t' << escape(f.family) << '\t'
         << f.model << '\t' << f.data << '\t' << f.traits << '\t' << f.jackknife << '\t' << f.groupSize << '\t'
         << f.samples << '\t' << f.traitCount << '\t' << f.components << '\t' << escape(r.writer) << '\t'
         << escape(r.dataPath) << '\n';
  }
  const std::string bytes = text.str();
  std::FILE* file = std::fopen(sidecar.temporaryPath().c_str(), "w");
  const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closed even after a short write, so the handle is not lost. The result counts because buffered
  // bytes may fail to reach the disk only at this point.
  const bool closed = file && std::fclose(file) == 0;
  if (!written || !closed || !sidecar.commit())
    throw RunError(formatText("Can't write %s, the fingerprints of the working folder's files (%s). Quit Analysis! \n",
                              chain::kFingerprintsName, std::strerror(errno)));
}

}  // namespace marl
