/*
 * Rewrites the UTF-8 copy of a data file as the profiled file and keeps the way back to the user's
 * line numbers. Profile reads the titles and then the records, lets the virtual checks reject
 * them, and writes the accepted tokens parted by single spaces. Each line written adds its input
 * line to writtenLines; with such a list ProfiledDataNames turns messages about the copy into
 * messages about the user's file.
 */
#include "data_profiler.h"

#include <wx/intl.h>
#include <wx/log.h>
#include <wx/regex.h>
#include <wx/tokenzr.h>

#include "method_table.h"
#include "number_text.h"

namespace marl {
namespace {

constexpr const char* kSeparators = " \t\r\n";

wxString cannotOpen(const wxString& path) { return wxString::Format(_("Cannot open \"%s\"."), path); }

}  // namespace

DataProfiler::~DataProfiler() { Close(); }

wxString DataProfiler::ReadLine() {
  // Counted before the read, so that lineNumber belongs to the line returned and error messages
  // point at it.
  ++lineNumber;
  return input->ReadLine();
}

void DataProfiler::WriteRecord(const wxArrayString& tokens) {
  wxString line;
  // The last token gets its space too: "1" and "2.5" become "1 2.5 ".
  for (const wxString& token : tokens) line << token << ' ';
  output->WriteString(line + "\n");
}

void DataProfiler::Close() {
  // The text streams refer to the file streams, so each goes before the file under it.
  input.reset();
  inputFile.reset();
  output.reset();
  outputFile.reset();
}

wxString DataProfiler::Located(const wxString& message) const {
  return shownPath + wxString::Format(_(", line %d: "), lineNumber) + message;
}

void DataProfiler::Profile(const wxString& inputPath, const wxString& outputPath, const wxString& shownPath) {
  this->shownPath = shownPath.empty() ? inputPath : shownPath;
  writtenLines.clear();
  {
    wxLogNull quiet;  // our own message says it
    inputFile = std::make_unique<wxFileInputStream>(inputPath);
    if (!inputFile->IsOk()) {
      inputFile.reset();
      throw DataException(cannotOpen(inputPath));
    }
    input = std::make_unique<wxTextInputStream>(*inputFile, " \t", wxConvAuto());
    outputFile = std::make_unique<wxFileOutputStream>(outputPath);
    if (!outputFile->IsOk()) {
      Close();
      throw DataException(cannotOpen(outputPath));
    }
    // UTF-8 without byte-order mark, CR LF whatever the platform's line end.
    output = std::make_unique<wxTextOutputStream>(*outputFile, wxEOL_DOS, wxConvUTF8);
  }

  wxString line;
  while (!AtEnd() && line.empty()) line = ReadLine();
  // A run of separators counts as one, so no token is empty. An empty file gives no titles; where
  // the minimum is 0 it passes the column check and is rejected at the end for having no record.
  titles = wxStringTokenize(line, kSeparators, wxTOKEN_STRTOK);
  const int minColumns = GetMinColumns();
  if (static_cast<int>(titles.size()) < minColumns)
    throw DataException(Located(wxString::Format(
        wxPLURAL("At least %d column is required.", "At least %d columns are required.", minColumns), minColumns)));
  CheckTitles(titles);
  WriteRecord(titles);
  writtenLines.push_back(lineNumber);
  recordCount = 0;
  discardedCount = 0;

  int written = 0;
  while (!AtEnd()) {
    line = ReadLine();
    if (line.empty()) continue;
    ++recordCount;
    wxArrayString tokens;
    wxStringTokenizer splitter(line, kSeparators, wxTOKEN_STRTOK);
    while (splitter.HasMoreTokens()) {
      const wxString token = splitter.GetNextToken();
      // The rest of the line is not looked at, so a record with a "." is dropped even when it is
      // also too short. Clearing the tokens makes the empty test below skip it, as it skips a line
      // of blanks, which counts in recordCount but not in discardedCount.
      if (discardDotRecords && token == ".") {
        ++discardedCount;
        tokens.clear();
        break;
      }
      tokens.push_back(token);
    }
    if (tokens.empty()) continue;
    // Only too few tokens are an error; extra ones are written along with the others.
    if (tokens.size() < titles.size())
      throw DataException(Located(_("Data record contains fewer columns than the number of titles.")));
    try {
      CheckRecord(tokens);
    } catch (const DataException& e) {
      // CheckRecord knows no position, so its message gets the file name and line here.
      throw DataException(Located(e.GetMessage()));
    }
    WriteRecord(tokens);
    writtenLines.push_back(lineNumber);
    ++written;
  }
  if (written == 0) throw DataException(_("The data file contains no available data record."));
  // Nothing half-written passes as a profiled file.
  const bool writeFailed = !outputFile->IsOk() || !outputFile->Close();
  // The outcome of the write is settled before this, since Close destroys outputFile.
  Close();
  if (writeFailed) throw DataException(outputPath + _(": An error is encountered when writing the file."));
}

void RegTrialDataProfiler::CheckRecord(const wxArrayString& tokens) {
  // Profile has already required at least five titles and as many tokens as titles, so the first
  // token exists.
  const std::optional<int> variety = ParseWholeInt(tokens[0]);
  if (!variety || *variety <= 0) throw DataException(_("Varieties must be positive integers."));
  varieties.insert(*variety);
}

wxString ProfiledDataNames::WithUsersLines(const wxString& text) const {
  // "第 N" counts lines only with its "行".
  static const wxRegEx lineNumber(wxS("(\\m[Ll]ine |第 ?)([0-9]+)( ?行)?"), wxRE_ADVANCED);
  wxString result;
  wxString rest = text;
  size_t start = 0, length = 0;
  while (lineNumber.Matches(rest) && lineNumber.GetMatch(&start, &length, 0)) {
    const wxString before = lineNumber.GetMatch(rest, 1);
    const wxString after = lineNumber.GetMatch(rest, 3);
    wxString number = lineNumber.GetMatch(rest, 2);
    unsigned long line = 0;
    // A number that is 0 or beyond the copy's last line stays as it is.
    if ((!before.StartsWith(wxS("第")) || !after.empty()) && number.ToULong(&line) && line >= 1 &&
        line <= dataLines.size())
      number = wxString::Format("%d", dataLines[line - 1]);
    result += rest.Left(start) + before + number + after;
    rest = rest.Mid(start + length);
  }
  return result + rest;
}

wxString ProfiledDataNames::InUsersTerms(const wxString& text) const {
  // Text that does not name the copy keeps its line numbers, as they may refer to another file. An
  // empty path has to be ruled out: it would be found at position 0 without end in the loop below.
  if (profiledPath.empty() || !text.Contains(profiledPath)) return text;
  // The paths themselves are left as they are: a folder may be named "line 2".
  wxString result;
  wxString rest = text;
  for (int at = rest.Find(profiledPath); at != wxNOT_FOUND; at = rest.Find(profiledPath)) {
    result += WithUsersLines(rest.Left(static_cast<size_t>(at))) + dataPath;
    rest = rest.Mid(static_cast<size_t>(at) + profiledPath.length());
  }
  return result + WithUsersLines(rest);
}

std::unique_ptr<DataProfiler> CreateDataProfiler(int methodId) {
  const MethodKindRange* range = FindMethodKind(methodId);
  if (!range) return nullptr;
  switch (range->kind) {
    case MethodKind::Aas: return std::make_unique<AasDataProfiler>();
    // The kind number decides whether five or six columns are required.
    case MethodKind::RegTrial: return std::make_unique<RegTrialDataProfiler>(range->KindNumber(methodId));
    case MethodKind::RegTrialR: return std::make_unique<RegTrialR_DataProfiler>();
    case MethodKind::Qtl: return std::make_unique<QTLDataProfiler>();
  }
  return nullptr;
}

}  // namespace marl
