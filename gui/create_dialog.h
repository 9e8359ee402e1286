#pragma once
// The factory that picks a method's parameter dialog by its Method menu
// identifier.

#include "data_profiler.h"
#include "parameter_dialog.h"

namespace marl {

// The dialog of a Method menu identifier, or none. The profiler must be the
// one CreateDataProfiler made for the same identifier (std::bad_cast else).
ParameterDialogPtr CreateParameterDialog(DataProfiler& profiler, int methodId, wxWindow* parent);

}  // namespace marl
