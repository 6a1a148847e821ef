; The Windows setup program of korvane: per user, without administrator rights, into
; %LOCALAPPDATA%\Programs\korvane. Built by makensis on the build machine
; (cmake/setup_program.cmake), which defines:
;
;   VERSION       the program's version (1.2.3)
;   PROGRAM       the korvane-desktop.exe to install
;   RESOURCES     the folder whose contents become resources\ (the connector bundle)
;   LOADER        the WebView2 SDK's WebView2Loader.dll (x64)
;   OUTFILE       the setup program to write
;   WAIT_SECONDS  how long the setup waits for a running program to end (optional)
;
; Command line: /S installs without a window (updates); /RELAUNCH starts the program once it is
; installed (the updater passes both). The uninstaller takes /S too.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "FileFunc.nsh"
!include "LogicLib.nsh"

!ifndef WAIT_SECONDS
  !define WAIT_SECONDS 30
!endif

!define PRODUCT "korvane"
!define PROGRAM_EXE "korvane-desktop.exe"
!define UNINSTALLER "uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; What the program writes itself (src/platform/win32/): the key of its URL scheme, its value of
; the Run key, and the framework's data folder of the application identifier (window state).
!define SCHEME_KEY "Software\Classes\korvane"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define DATA_FOLDER "com.korvane.desktop"
; The WebView2 runtime (Evergreen) registers its version here, per machine or per user.
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_DOWNLOAD "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "${PRODUCT}"
; Its pages speak German, as its messages and the program do.
LoadLanguageFile "${NSISDIR}\Contrib\Language files\German.nlf"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An update goes where the last install went (/D= chooses another folder).
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" ""

Page instfiles
; The uninstaller asks before it removes anything; /S does not ask.
UninstPage uninstConfirm
UninstPage instfiles
ShowInstDetails show
ShowUninstDetails show

; Waits, at most WAIT_SECONDS, until no process runs $INSTDIR\korvane-desktop.exe: Windows
; refuses to open a running program's file for writing. Sets the error flag when it still runs.
!macro WAIT_FOR_PROGRAM prefix
Function ${prefix}WaitForProgram
  Push $0
  Push $1
  StrCpy $1 0
  ${Do}
    ${IfNot} ${FileExists} "$INSTDIR\${PROGRAM_EXE}"
      ClearErrors
      ${Break}
    ${EndIf}
    ClearErrors
    FileOpen $0 "$INSTDIR\${PROGRAM_EXE}" a
    ${IfNot} ${Errors}  ; which also clears the flag
      FileClose $0
      ${Break}
    ${EndIf}
    ${If} $1 >= ${WAIT_SECONDS}0
      SetErrors
      ${Break}
    ${EndIf}
    ${If} $1 == 0
      DetailPrint "Warte, bis ${PROGRAM_EXE} beendet ist ..."
    ${EndIf}
    Sleep 100
    IntOp $1 $1 + 1
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PROGRAM ""
!insertmacro WAIT_FOR_PROGRAM "un."

; Ends the setup with exit code 2 after saying why (a window only when not silent).
!macro GIVE_UP text
  DetailPrint "${text}"
  MessageBox MB_OK|MB_ICONSTOP "${text}" /SD IDOK
  SetErrorLevel 2
  Quit
!macroend

Function CheckWebView2
  ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    DetailPrint "Die WebView2-Laufzeit fehlt."
    MessageBox MB_OK|MB_ICONINFORMATION "Die WebView2-Laufzeit von Microsoft fehlt auf diesem \
      Rechner. korvane braucht sie fuer seine Fenster: Sie ist kostenlos unter \
      ${WEBVIEW2_DOWNLOAD} erhaeltlich (Evergreen Bootstrapper). korvane wird trotzdem \
      installiert." /SD IDOK
  ${EndIf}
FunctionEnd

Section "${PRODUCT}"
  SetShellVarContext current
  Call CheckWebView2

  ; Only a folder of korvane's, or none, is replaced: the swap below moves the whole folder.
  ${DirState} "$INSTDIR" $0
  ${If} $0 == 1
  ${AndIfNot} ${FileExists} "$INSTDIR\${PROGRAM_EXE}"
    !insertmacro GIVE_UP "Der Ordner $INSTDIR gehoert nicht zu ${PRODUCT}; das Setup aendert ihn nicht."
  ${EndIf}

  ; The new version is written whole beside the old one first, so that a failed copy leaves the
  ; installed program as it was.
  RMDir /r "$INSTDIR.new"
  ClearErrors
  SetOutPath "$INSTDIR.new"
  File "/oname=${PROGRAM_EXE}" "${PROGRAM}"
  File "/oname=WebView2Loader.dll" "${LOADER}"
  SetOutPath "$INSTDIR.new\resources"
  File /r "${RESOURCES}/*"
  WriteUninstaller "$INSTDIR.new\${UNINSTALLER}"
  ; Out of the folders that are renamed: a process's working folder cannot be.
  SetOutPath "$TEMP"
  ${If} ${Errors}
    RMDir /r "$INSTDIR.new"
    !insertmacro GIVE_UP "${PRODUCT} ${VERSION} liess sich nicht nach $INSTDIR.new schreiben."
  ${EndIf}

  Call WaitForProgram
  ${If} ${Errors}
    RMDir /r "$INSTDIR.new"
    !insertmacro GIVE_UP "${PROGRAM_EXE} laeuft noch; bitte beenden und das Setup erneut starten."
  ${EndIf}

  ; The swap: two renames, the old folder put back when the second fails.
  RMDir /r "$INSTDIR.old"
  RMDir "$INSTDIR"  ; only when empty, so that the new folder can take its name
  ClearErrors
  ${If} ${FileExists} "$INSTDIR\*.*"
    Rename "$INSTDIR" "$INSTDIR.old"
  ${EndIf}
  ${If} ${Errors}
    RMDir /r "$INSTDIR.new"
    !insertmacro GIVE_UP "$INSTDIR liess sich nicht ersetzen."
  ${EndIf}
  Rename "$INSTDIR.new" "$INSTDIR"
  ${If} ${Errors}
    Rename "$INSTDIR.old" "$INSTDIR"
    RMDir /r "$INSTDIR.new"
    !insertmacro GIVE_UP "$INSTDIR liess sich nicht ersetzen."
  ${EndIf}
  RMDir /r "$INSTDIR.old"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PROGRAM_EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_EXE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/RELAUNCH" $1
  ${IfNot} ${Errors}
    SetOutPath "$INSTDIR"
    Exec '"$INSTDIR\${PROGRAM_EXE}"'
  ${EndIf}
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Call un.WaitForProgram
  ${If} ${Errors}
    !insertmacro GIVE_UP "${PROGRAM_EXE} laeuft noch; bitte beenden und erneut deinstallieren."
  ${EndIf}
  Delete "$INSTDIR\${PROGRAM_EXE}"
  Delete "$INSTDIR\WebView2Loader.dll"
  RMDir /r "$INSTDIR\resources"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${SCHEME_KEY}"
  DeleteRegValue HKCU "${RUN_KEY}" "${PRODUCT}"
  RMDir /r "$APPDATA\${DATA_FOLDER}"
  ; The entry under Settings, Apps goes last: while anything is left, it stays to be removed.
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DetailPrint "Der Ordner $PROFILE\.korvane bleibt erhalten."
  MessageBox MB_OK|MB_ICONINFORMATION "${PRODUCT} ist entfernt. Der Ordner $PROFILE\.korvane \
    mit config.json, dem Protokoll und der eigenen Distribution bleibt erhalten; er gehoert \
    Ihnen und laesst sich von Hand loeschen." /SD IDOK
SectionEnd
