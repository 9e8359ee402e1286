#pragma once
// The current data file: its name, the code page found for it, the files
// derived from it and the removal of the temporary ones.

#include <wx/filename.h>

#include "code_pages.h"

namespace marl {

// True for an extension (any case) of a file the system writes itself; such a
// file is never taken as a data file, since a run would overwrite it.
bool IsSystemWrittenExtension(const wxString& extension);

// Removes the file when it is there; a missing file is no error.
void RemoveFileIfPresent(const wxString& path);

class DataFileName : public wxFileName {
 public:
  explicit DataFileName(CodePageTable codePages = CodePageTable::system());
  ~DataFileName();
  DataFileName(const DataFileName&) = delete;
  DataFileName& operator=(const DataFileName&) = delete;

  // Removes the temporary files of the name held so far, then takes the new
  // name; codePage is left as it is.
  DataFileName& operator=(const wxFileName& name);

  // Removes the ".cvd", ".pfd" and ".marl.utf8" files of the current name.
  void RemoveTempFiles();

  // Finds the first code page in which the file is valid and writes its UTF-8
  // copy (".cvd"). On failure the name is cleared and ConvException thrown.
  void DetectEncoding();

  // Converts the UTF-8 run summary back to the data file's code page; when
  // that fails the summary is copied as it is and false returned.
  bool ConvertReport();

  wxString GetConvertedPath() const { return DerivedPath(".cvd"); }
  wxString GetProfiledPath() const { return DerivedPath(".pfd"); }
  wxString GetUtf8ReportPath() const { return DerivedPath(".marl.utf8"); }
  wxString GetReportPath() const { return DerivedPath(".marl"); }

  // Index into the code-page table of the detected code page; -1 when none.
  int codePage = -1;

 private:
  wxString DerivedPath(const char* suffix) const;

  CodePageTable codePages;
};

}  // namespace marl
