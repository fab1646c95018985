# Tests that move the Xvfb display's pointer or take its keyboard focus share one desktop: ctest
# runs them one at a time. Read by ctest after the discovered tests are defined.
set(desktop_tests
    "TooltipCardLive.PacingHintsAndPressesOnARealMessageLoop"
    "TeskEditorWindow.KeepsTheSizeAWindowSettledAtForTheNextEditor"
    "TeskEditorWindow.WatchdogDrivesFramesOnlyWhileTheWindowShowsAndRefreshesHaveStopped"
    "TeskEditorWindow.ClosesWithTheOptionsMenuAndEveryOverlayOpen"
    "StandaloneWindow.ShowsTheEditorAtTheSizeLastUsed"
    "TeskKeyboardTyping.TypingKeysPlayFromMiddleCAndAShiftReleasesAHeldOne"
    "EditorKeys.TypingPlaysSeventeenNotesFromMiddleCAndLetsGoWhenFocusLeaves"
    "EditorKeys.AFocusedTextFieldKeepsItsKeysUntilEsc"
    "EditorScreenshot.TheSillAndMacroRowWithTheOptionsMenuOpen")
set_tests_properties(${desktop_tests} PROPERTIES RESOURCE_LOCK desktop)
