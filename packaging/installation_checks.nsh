; What the installer and the uninstaller make sure of before they change anything, so that
; neither leaves half an installation behind: Windows keeps the file of a program that runs,
; so an installation one of whose programs runs can be neither replaced nor removed; and an
; uninstaller removes only the installation of its own folder.

  ; ERROR_FILE_NOT_FOUND, ERROR_SHARING_VIOLATION: the exit codes deployment tools get.
  !define EXIT_NOT_INSTALLED 2
  !define EXIT_PROGRAM_RUNNING 32
  !define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
  ; Room for 16384 process ids of four bytes.
  !define PROCESS_ID_BYTES 65536

; Takes a folder from the stack and leaves there the full path of a running program inside
; it, or "" when none runs. The uninstaller itself, run in place, does not count.
!macro DefineFindRunningProgram un
Function ${un}FindRunningProgram
  Exch $R0  ; the folder, then the path found
  Push $R1  ; the folder's length, with its backslash
  Push $R2  ; the process ids
  Push $R3  ; how many
  Push $R4  ; a call's result
  Push $R5  ; the index
  Push $R6  ; an id's address, then a program's path
  Push $R7  ; a process id, then the front of its path
  Push $R8  ; the process handle
  Push $R9  ; this process's id
  Push $1   ; the path found
  StrCpy $1 ""
  ${If} $R0 != ""
    StrCpy $R0 "$R0\"
    StrLen $R1 $R0
    System::Call 'kernel32::GetCurrentProcessId() i .R9'
    System::Alloc ${PROCESS_ID_BYTES}
    Pop $R2
    System::Call 'psapi::EnumProcesses(p R2, i ${PROCESS_ID_BYTES}, *i .R3) i .R4'
    ${If} $R4 != 0
      IntOp $R3 $R3 / 4
      StrCpy $R5 0
      ${DoWhile} $R5 < $R3
        IntOp $R6 $R5 * 4
        IntPtrOp $R6 $R2 + $R6
        System::Call '*$R6(i .R7)'
        StrCpy $R8 0
        ${If} $R7 != $R9
          System::Call 'kernel32::OpenProcess(i ${PROCESS_QUERY_LIMITED_INFORMATION}, i 0, i R7) p .R8'
        ${EndIf}
        ${If} $R8 P<> 0
          System::Call 'kernel32::QueryFullProcessImageNameW(p R8, i 0, w .R6, *i ${NSIS_MAX_STRLEN}) i .R4'
          System::Call 'kernel32::CloseHandle(p R8)'
          StrCpy $R7 $R6 $R1
          ; Paths compare without regard to case, as NSIS compares strings.
          ${If} $R4 != 0
          ${AndIf} $R7 == $R0
            StrCpy $1 $R6
            ${ExitDo}
          ${EndIf}
        ${EndIf}
        IntOp $R5 $R5 + 1
      ${Loop}
    ${EndIf}
    System::Free $R2
  ${EndIf}
  StrCpy $R0 $1
  Pop $1
  Pop $R9
  Pop $R8
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Exch $R0
FunctionEnd
!macroend
!insertmacro DefineFindRunningProgram ""
!insertmacro DefineFindRunningProgram "un."

; Quits, with nothing changed, while a program inside `folder` runs; `again` says what to
; do once it has ended.
!macro RefuseWhileRunning un folder again
  Push "${folder}"
  Call ${un}FindRunningProgram
  Pop $0
  ${If} $0 != ""
    MessageBox MB_OK|MB_ICONSTOP "$0 is running. Close it, then ${again}. Nothing was changed." /SD IDOK
    SetErrorLevel ${EXIT_PROGRAM_RUNNING}
    Quit
  ${EndIf}
!macroend

; The uninstaller's folder must be the installation the uninstall entry names: a copy of an
; uninstaller elsewhere, or one run again after the uninstall, removes nothing.
!macro RefuseUnlessInstalledHere registryKey
  ReadRegStr $0 HKLM "${registryKey}" "InstallLocation"
  ${If} $0 != "$INSTDIR"
    MessageBox MB_OK|MB_ICONSTOP "Kest Camera is not installed in $INSTDIR. Nothing was removed." /SD IDOK
    SetErrorLevel ${EXIT_NOT_INSTALLED}
    Quit
  ${EndIf}
!macroend
