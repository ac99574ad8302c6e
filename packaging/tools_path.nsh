; The installation folder on the machine's PATH, so that kest-feed, kest-vcam and kest-host run
; from any console, and off it again at the uninstall. NSIS strings hold 1024 characters: a
; PATH that does not fit, read or changed, is left exactly as it is rather than cut short.

  !include "WordFunc.nsh"
  !include "WinMessages.nsh"

  !define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"

; Leaves on the stack the PATH with `change` made ("+FOLDER" adds, "-FOLDER" removes it, by
; WordAdd's rules), or "" where it is left unchanged, with the reason in $R9.
!macro DefineChangedPath un
Function ${un}ChangedPath
  Exch $R0  ; the change, then the new PATH
  Push $R1
  ClearErrors
  ReadRegStr $R1 HKLM "${ENVIRONMENT_KEY}" "Path"
  ${If} ${Errors}
    StrCpy $R9 "the machine's PATH is missing or longer than ${NSIS_MAX_STRLEN} characters"
    StrCpy $R0 ""
  ${Else}
    ${WordAdd} "$R1" ";" "$R0" $R0
    StrLen $R1 $R0
    ${If} $R1 >= ${NSIS_MAX_STRLEN}
      StrCpy $R9 "the machine's PATH would be longer than ${NSIS_MAX_STRLEN} characters"
      StrCpy $R0 ""
    ${EndIf}
  ${EndIf}
  Pop $R1
  Exch $R0
FunctionEnd
!macroend
!insertmacro DefineChangedPath ""
!insertmacro DefineChangedPath "un."

; Sets PATH to the stack's value and tells running programs (Explorer, new consoles).
!macro WritePath
  Exch $R0
  WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$R0"
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=5000
  Pop $R0
!macroend
