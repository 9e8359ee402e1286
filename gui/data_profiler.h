#pragma once
// Data profilers: read the UTF-8 copy of the data file, check it as the
// method family requires, and write the profiled data file (".pfd") that
// every program of a run reads.

#include <wx/arrstr.h>
#include <wx/txtstrm.h>
#include <wx/wfstream.h>

#include <memory>
#include <set>
#include <vector>

#include "message_error.h"

namespace marl {

// Data the method cannot use; the message is shown to the user.
class DataException : public MessageError {
  using MessageError::MessageError;
};

class DataProfiler {
 public:
  explicit DataProfiler(bool discardDotRecords = true) : discardDotRecords(discardDotRecords) {}
  virtual ~DataProfiler();
  DataProfiler(const DataProfiler&) = delete;
  DataProfiler& operator=(const DataProfiler&) = delete;

  // The least number of titles the method needs.
  virtual int GetMinColumns() const { return 0; }
  // Checks one record's tokens; throws DataException to reject the data.
  virtual void CheckRecord(const wxArrayString&) {}
  // Sees the titles once before they are written.
  virtual void CheckTitles(const wxArrayString&) {}

  // Profiles inputPath into outputPath; throws DataException. Messages about
  // the data name shownPath, the file the user opened (inputPath when empty),
  // and its lines.
  void Profile(const wxString& inputPath, const wxString& outputPath, const wxString& shownPath = wxString());

  int lineNumber = 0;  // 1-based number of the line read last
  const bool discardDotRecords;
  int discardedCount = 0;  // records dropped for a "." token
  int recordCount = 0;     // non-empty lines after the titles, dropped ones included
  wxArrayString titles;
  // The input line of each line written: of the titles, then of every record.
  std::vector<int> writtenLines;

 protected:
  wxString ReadLine();
  void WriteRecord(const wxArrayString& tokens);
  void Close();

 private:
  bool AtEnd() const { return inputFile->Eof(); }
  wxString Located(const wxString& message) const;

  wxString shownPath;
  std::unique_ptr<wxFileInputStream> inputFile;
  std::unique_ptr<wxFileOutputStream> outputFile;
  std::unique_ptr<wxTextInputStream> input;
  std::unique_ptr<wxTextOutputStream> output;
};

// Agronomy, animal and seed methods; QTL data; regional-trial random models:
// no checks of their own.
class AasDataProfiler : public DataProfiler {};
class QTLDataProfiler : public DataProfiler {};
class RegTrialR_DataProfiler : public DataProfiler {};

// Regional-trial Test (kind 1) and Treat (kind 2): enough columns, and the
// first token of every record a positive variety number.
class RegTrialDataProfiler : public DataProfiler {
 public:
  explicit RegTrialDataProfiler(int kind) : kind(kind) {}
  int GetMinColumns() const override { return kind == 1 ? 5 : 6; }
  void CheckRecord(const wxArrayString& tokens) override;

  const int kind;
  std::set<int> varieties;  // distinct variety numbers, ascending
};

// The programs of a run read the profiled copy of the user's data file: what
// they say about it is shown naming the file the user opened, and its line
// numbers as that file's lines.
class ProfiledDataNames {
 public:
  ProfiledDataNames() = default;
  // `dataLines`: the line of the user's file of each line of the copy.
  ProfiledDataNames(wxString profiledPath, wxString dataPath, std::vector<int> dataLines)
      : profiledPath(std::move(profiledPath)), dataPath(std::move(dataPath)), dataLines(std::move(dataLines)) {}

  // `text` with every naming of the copy replaced by the user's file; in a
  // text that names the copy, a line number ("line 7", "Line 7", "第 7 行")
  // becomes the number of that line in the user's file.
  wxString InUsersTerms(const wxString& text) const;

 private:
  wxString WithUsersLines(const wxString& text) const;

  wxString profiledPath;
  wxString dataPath;
  std::vector<int> dataLines;
};

// The profiler of a Method menu identifier, or none.
std::unique_ptr<DataProfiler> CreateDataProfiler(int methodId);

}  // namespace marl
