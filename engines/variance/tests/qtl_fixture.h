#pragma once
// QTL fixtures for the locusgxe process tests: records of environment, block
// and line numbers with trait values, written as the QTL table (".QTL") and
// the model file of the QTL dialect (".MAT") from the definitions of the
// QTL model: the line term G, and by the environment and block columns the
// line-by-environment term GE, the environment term En and the block term
// Bk, incidences numbered term after term, columns without a record dropped.

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace marl::test {

struct QtlRecord {
  int env = 1, block = 1, line = 1;
  std::vector<double> traits;
};

struct QtlFixtureFiles {
  std::string table;  // ".QTL"
  std::string model;  // ".MAT"
};

// environmentFlag and blockFlag: whether the records' environment and block
// numbers are columns of the data (0 or 1, as the chain passes them).
inline QtlFixtureFiles qtlFixtureFiles(const std::vector<QtlRecord>& records, const std::vector<std::string>& traitTitles,
                                       int environmentFlag, int blockFlag) {
  const int n = static_cast<int>(records.size());
  const int traits = static_cast<int>(traitTitles.size());
  int maxEnv = 1, maxLine = 0;
  std::map<int, int> blockMax;  // environment: largest block
  std::set<int> lines;
  std::set<std::pair<int, int>> envLines;  // (environment, line)
  for (const QtlRecord& r : records) {
    const int env = environmentFlag ? r.env : 1;
    maxEnv = std::max(maxEnv, env);
    maxLine = std::max(maxLine, r.line);
    blockMax[env] = std::max(blockMax[env], blockFlag ? r.block : 1);
    lines.insert(r.line);
    envLines.insert({env, r.line});
  }
  const int E = environmentFlag ? maxEnv : 1;
  int sumBlocks = 0;
  std::vector<int> blocksBefore(static_cast<std::size_t>(E) + 1, 0);  // blocks of the environments before e
  for (int e = 1; e <= E; ++e) {
    blocksBefore[static_cast<std::size_t>(e)] = sumBlocks;
    sumBlocks += std::max(1, blockMax[e]);
  }
  std::map<int, int> rank;
  for (const int line : lines) rank.emplace(line, static_cast<int>(rank.size()) + 1);

  // Uncompacted terms: name, level count; the column of a record in each.
  enum Term { G, GE, En, Bk };
  std::vector<std::pair<Term, int>> terms{{G, maxLine}};
  if (blockFlag == 0 && E > 1) terms.push_back({En, E});
  if (blockFlag != 0 && E == 1) terms.push_back({Bk, sumBlocks});
  if (blockFlag != 0 && E > 1) terms = {{G, maxLine}, {GE, E * maxLine}, {En, E}, {Bk, sumBlocks}};
  const auto levelOf = [&](Term term, const QtlRecord& r) {
    const int env = environmentFlag ? r.env : 1;
    switch (term) {
      case G: return rank.at(r.line);
      case GE: return (env - 1) * maxLine + r.line;
      case En: return env;
      case Bk: return blockFlag == 1 && sumBlocks > E ? blocksBefore[static_cast<std::size_t>(env)] + r.block : 0;
    }
    return 0;
  };
  // Kept columns of each term with their records; level counts after compaction.
  std::vector<std::vector<int>> columns;  // records (1-based) of every kept column
  std::vector<int> levelCounts;
  for (const auto& [term, levels] : terms) {
    int kept = 0;
    for (int level = 1; level <= levels; ++level) {
      std::vector<int> in;
      for (int r = 1; r <= n; ++r)
        if (levelOf(term, records[static_cast<std::size_t>(r - 1)]) == level) in.push_back(r);
      if (in.empty()) continue;
      columns.push_back(in);
      ++kept;
    }
    levelCounts.push_back(kept);
  }
  const int K = static_cast<int>(terms.size());
  const int C = static_cast<int>(columns.size());
  const int D = 1 + (environmentFlag == 1) + (blockFlag == 1);

  std::ostringstream mat;
  mat << D << "," << traits << ",\n";
  mat << n << ",1," << K << "," << C << "," << *std::max_element(levelCounts.begin(), levelCounts.end()) << ","
      << K + 1 << "," << E << "," << blockFlag << ",\n";
  mat << std::max(1, blockMax[1]) << "," << std::max(1, blockMax[1]) << ",\n";
  for (const int levels : levelCounts) mat << levels << ",0,";
  mat << "0,\n";
  mat << n << "," << n << ",\n";
  for (const std::vector<int>& c : columns) mat << c.size() << ",";
  mat << "\n";
  for (int r = 1; r <= n; ++r) mat << r << ",";
  mat << "\n";
  for (const std::vector<int>& c : columns) {
    for (const int r : c) mat << r << ",1,";
    mat << "\n";
  }
  for (const int line : lines) mat << line << ",";
  mat << "\n" << maxLine * maxEnv << "\n";
  if (E > 1) {
    for (const auto& [env, line] : envLines) mat << line << "," << env << ",";
    mat << "\n";
  }

  std::ostringstream qtl;
  if (environmentFlag) qtl << "Env\t";
  if (blockFlag) qtl << "Blk\t";
  qtl << "Line\t";
  for (const std::string& title : traitTitles) qtl << title << "\t";
  qtl << "End\t\n";
  for (const QtlRecord& r : records) {
    if (environmentFlag) qtl << r.env << "\t";
    if (blockFlag) qtl << r.block << "\t";
    qtl << r.line << "\t";
    for (const double v : r.traits) {
      char value[32];
      std::snprintf(value, sizeof value, "%g\t", v);
      qtl << value;
    }
    qtl << " ;\n";
  }
  return {qtl.str(), mat.str()};
}

}  // namespace marl::test
