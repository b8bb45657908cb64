#pragma once
// The ODBC headers as the Windows build sees them, included before every
// source file of the cross build (its CMake project says so): mingw-w64's
// ODBC headers use Windows' types without including windows.h (and winsock2.h
// must come before it), and stop at ODBC 3.51, so the ODBC 3.8 values the
// driver answers with come from platform/odbc_3_8.h.
#include <winsock2.h>
#include <windows.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "platform/odbc_3_8.h"
