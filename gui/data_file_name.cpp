/*
 * Ties a data file to the files derived from its name: finds its code page by trial conversion to
 * UTF-8, converts the report back, and deletes the temporary files when the name changes or the
 * object is destroyed. DetectEncoding has to succeed before ConvertReport, which writes in the
 * code page it left in codePage.
 */
#include "data_file_name.h"

#include <wx/filefn.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <utility>

#include "app_log.h"

namespace marl {

bool IsSystemWrittenExtension(const wxString& extension) {
  static const char* const kWritten[] = {"cvd", "pfd", "marl", "MAT", "DAT", "QTL", "COS", "COF",
                                         "VAR", "COV", "PRE", "VRR", "VFR", "CRR", "CFR"};
  for (const char* written : kWritten)
    if (extension.IsSameAs(written, false)) return true;
  return false;
}

DataFileName::DataFileName(CodePageTable codePages) : codePages(std::move(codePages)) {}

DataFileName::~DataFileName() { RemoveTempFiles(); }

DataFileName& DataFileName::operator=(const wxFileName& name) {
  // Must come first: the temporary paths are derived from the name about to be replaced.
  RemoveTempFiles();
  wxFileName::operator=(name);
  return *this;
}

wxString DataFileName::DerivedPath(const char* suffix) const {
  // The suffix replaces the last extension: "data.txt" gives "data.cvd" in the same folder.
  return GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR) + GetName() + suffix;
}

void RemoveFileIfPresent(const wxString& path) {
  wxLogNull quiet;
  if (wxFileExists(path)) wxRemoveFile(path);
}

void DataFileName::RemoveTempFiles() {
  // With a cleared name the paths would be bare suffixes such as ".cvd" in the current folder.
  if (!IsOk()) return;
  for (const wxString& path : {GetConvertedPath(), GetProfiledPath(), GetUtf8ReportPath()}) RemoveFileIfPresent(path);
}

void DataFileName::DetectEncoding() {
  // Copied up front, because fail() clears the name while the messages still need it.
  const wxString path = GetFullPath();
  auto fail = [this] {
    codePage = -1;
    Clear();
  };
  if (IsSystemWrittenExtension(GetExt())) {
    fail();
    throw ConvException(wxString::Format(
        _("\"%s\" cannot be used as a data file: files with this extension are written by the software itself."),
        path));
  }
  try {
    // The member itself is the loop counter, so it already holds the detected index on return.
    // Only an invalid source leads to the next code page; an exception ends the search.
    for (codePage = 0; codePage < kCodePageCount; ++codePage) {
      if (ConvertFile(codePages, codePage, kUtf8CodePage, path, GetConvertedPath())) {
        Log(wxString::Format("\"%s\" is assumed to be %s encoded.", path, codePages.pages[codePage].logName));
        return;
      }
    }
  } catch (const ConvException&) {
    fail();
    throw;
  }
  fail();
  throw ConvException(wxString::Format(_("Cannot recognize the character encoding of \"%s\"."), path));
}

bool DataFileName::ConvertReport() {
  const wxString utf8Path = GetUtf8ReportPath();
  const wxString reportPath = GetReportPath();
  try {
    if (ConvertFile(codePages, kUtf8CodePage, codePage, utf8Path, reportPath)) return true;
  } catch (const ConvException& e) {
    Log(e.GetMessage());
  }
  wxLogNull quiet;
  // Overwrites whatever the failed conversion left at the report path.
  wxCopyFile(utf8Path, reportPath, true);
  return false;
}

}  // namespace marl
