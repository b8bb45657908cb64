; The Windows installer of the Plexor ODBC driver: the driver and its setup
; library under Program Files, the driver registered with Windows' ODBC
; Driver Manager, and an uninstaller in Add/Remove Programs. Data sources
; (ODBC.INI) belong to their users: neither side touches them.
; packaging/windows/installer.cmake runs makensis with every path and name:
;   VERSION, DRIVER_NAME, COPYRIGHT, DRIVER_DLL, SETUP_DLL, ICON, OUTFILE.

; A 64-bit stub: the driver is a 64-bit DLL, and a 32-bit installer would see
; the 32-bit registry and Program Files (on a Wine prefix without 32-bit
; support it installs nothing and still exits 0).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include LogicLib.nsh

!define DRIVER_FILE "plexorodbc.dll"
!define SETUP_FILE "plexor_setup.dll"
!define UNINSTALLER "uninstall.exe"
!define ODBCINST "SOFTWARE\ODBC\ODBCINST.INI"
!define DRIVER_KEY "${ODBCINST}\${DRIVER_NAME}"
!define UNINSTALL_KEY "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\${DRIVER_NAME}"

Name "${DRIVER_NAME} ODBC driver ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\${DRIVER_NAME}"
; An upgrade goes where the installation it replaces is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" InstallLocation
VIProductVersion "${VERSION}.0"
VIAddVersionKey ProductName "${DRIVER_NAME} ODBC driver"
VIAddVersionKey FileDescription "${DRIVER_NAME} ODBC driver installer"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey LegalCopyright "${COPYRIGHT}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section
  ; UsageCount counts the installations that use the driver (other products
  ; may register it too); installing over this one again adds none.
  ReadRegDWORD $0 HKLM "${DRIVER_KEY}" UsageCount
  ReadRegStr $1 HKLM "${UNINSTALL_KEY}" UninstallString
  ${If} $1 == ""
  ${OrIf} $0 < 1
    IntOp $0 $0 + 1
  ${EndIf}

  SetOutPath "$INSTDIR"
  File "/oname=${DRIVER_FILE}" "${DRIVER_DLL}"
  File "/oname=${SETUP_FILE}" "${SETUP_DLL}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKLM "${DRIVER_KEY}" Driver "$INSTDIR\${DRIVER_FILE}"
  WriteRegStr HKLM "${DRIVER_KEY}" Setup "$INSTDIR\${SETUP_FILE}"
  ; What the driver answers SQLGetInfo (catalog/driver_info.cpp):
  ; SQL_ODBC_API_CONFORMANCE level 1, SQLConnect and SQLDriverConnect but no
  ; SQLBrowseConnect, SQL_DRIVER_ODBC_VER, SQL_FILE_NOT_SUPPORTED, and
  ; SQL_ODBC_SQL_CONFORMANCE minimum (SQL-92 entry).
  WriteRegStr HKLM "${DRIVER_KEY}" APILevel "1"
  WriteRegStr HKLM "${DRIVER_KEY}" ConnectFunctions "YYN"
  WriteRegStr HKLM "${DRIVER_KEY}" DriverODBCVer "03.00"
  WriteRegStr HKLM "${DRIVER_KEY}" FileUsage "0"
  WriteRegStr HKLM "${DRIVER_KEY}" SQLLevel "0"
  WriteRegDWORD HKLM "${DRIVER_KEY}" UsageCount $0
  WriteRegStr HKLM "${ODBCINST}\ODBC Drivers" "${DRIVER_NAME}" "Installed"

  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayName "${DRIVER_NAME} ODBC driver"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayIcon "$INSTDIR\${UNINSTALLER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoRepair 1
SectionEnd

Section Uninstall
  ; The driver's files and registration go with the last installation that
  ; uses it, as SQLRemoveDriver's usage count tells a setup program.
  ReadRegDWORD $0 HKLM "${DRIVER_KEY}" UsageCount
  IntOp $0 $0 - 1
  ${If} $0 > 0
    WriteRegDWORD HKLM "${DRIVER_KEY}" UsageCount $0
  ${Else}
    DeleteRegKey HKLM "${DRIVER_KEY}"
    DeleteRegValue HKLM "${ODBCINST}\ODBC Drivers" "${DRIVER_NAME}"
    ; A DLL loaded by a running application goes at the next restart.
    Delete /REBOOTOK "$INSTDIR\${DRIVER_FILE}"
    Delete /REBOOTOK "$INSTDIR\${SETUP_FILE}"
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir /REBOOTOK "$INSTDIR"
SectionEnd
