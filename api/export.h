#pragma once
// Marks the functions the Driver Manager calls. Everything else in the library
// is hidden (see api/exports.map), so an internal call can never bind to
// the Driver Manager's function of the same name.
#ifdef _WIN32
#define PLEXOR_EXPORT extern "C" __declspec(dllexport)
#else
#define PLEXOR_EXPORT extern "C" __attribute__((visibility("default")))
#endif
