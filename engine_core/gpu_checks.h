#pragma once
// Checks of the device path. Each returns when its step succeeded and ends
// the run otherwise (a ReportedFailure, run_error.h): CUDA failures with a
// message on standard error and exit status -1, CULA failures with a message
// on standard output and exit status 1. The numbers name the checking site
// and are printed as given.

#include "platform/cula.h"

namespace marl {

// Path of the shermanCUDA source module, the first field of the CUDA messages.
const char* shermanModulePath();
// Path of the gpu_blas3 source module (the tiled products).
const char* gpuBlas3ModulePath();

// Status of one CUDA runtime call.
void cudaSafeCall(int status, int number);
// The same for a call in another module, named by its path.
void cudaSafeCall(const char* modulePath, int status, int number);
// Fetches and clears the runtime's pending error, after a kernel launch, a
// product or a solve; does not synchronise.
void cutilCheckMsg(const char* text, int number);
// The same for a pending error the caller has already fetched (from a
// device-operations backend).
void cutilCheckMsg(int pendingError, const char* text, int number);
// Status of a cuBLAS call, reported in cutilCheckMsg's form with cuBLAS's text.
void cublasCheck(int blasStatus, const char* text, int number);
// Status of a CULA call; shuts CULA down before ending the process.
void checkCulaStatus(culaStatus status);

}  // namespace marl
