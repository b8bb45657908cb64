#pragma once
// The ODBC headers as the Windows build sees them, included before every
// source file of the cross build (its CMake project says so): mingw-w64's
// ODBC headers use Windows' types without including windows.h (and winsock2.h
// must come before it), and stop at ODBC 3.51, so the ODBC 3.8 values the
// driver answers with (unixODBC's headers name them) are given here, once.
#include <winsock2.h>
#include <windows.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

// Connection attributes.
#define SQL_ATTR_ASYNC_STMT_EVENT 29
#define SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE 117
#define SQL_ASYNC_DBC_ENABLE_OFF 0UL
// SQLGetInfo types and their answers.
#define SQL_ASYNC_DBC_FUNCTIONS 10023
#define SQL_DRIVER_AWARE_POOLING_SUPPORTED 10024
#define SQL_ASYNC_NOTIFICATION 10025
#define SQL_ASYNC_DBC_NOT_CAPABLE 0x00000000L
#define SQL_DRIVER_AWARE_POOLING_NOT_CAPABLE 0x00000000L
#define SQL_ASYNC_NOTIFICATION_NOT_CAPABLE 0x00000000L
