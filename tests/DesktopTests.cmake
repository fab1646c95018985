# Tests that move the pointer or take the keyboard focus: each runs on an X display of its own (the
# test binary starts a private Xvfb when TESK_OWN_DISPLAY is 1), so windows of other tests cannot
# get in their way. Read by ctest after the discovered tests are defined.
set(desktop_tests
    "TooltipCardLive.PacingHintsAndPressesOnARealMessageLoop"
    "TeskKeyboardTyping.TypingKeysPlayFromMiddleCAndAShiftReleasesAHeldOne"
    "TeskEditorWindow.KeepsTheSizeAWindowSettledAtForTheNextEditor"
    "TeskEditorWindow.WatchdogDrivesFramesOnlyWhileTheWindowShowsAndRefreshesHaveStopped"
    "TeskEditorWindow.ClosesWithTheOptionsMenuAndEveryOverlayOpen"
    "StandaloneWindow.ShowsTheEditorAtTheSizeLastUsed"
    "TeskKeyboardTyping.TypingKeysPlayFromMiddleCAndAShiftReleasesAHeldOne"
    "EditorKeys.TypingPlaysSeventeenNotesFromMiddleCAndLetsGoWhenFocusLeaves"
    "EditorKeys.AFocusedTextFieldKeepsItsKeysUntilEsc"
    "EditorScreenshot.TheSillAndMacroRowWithTheOptionsMenuOpen"
    "EditorScreenshot.ACardAndTheShortcutSheetHaveArchivosGlyphWidths"
    "EditorScreenshot.EveryMenuOpensInTheGlassLook"
    "EditorScreenshot.APageTabsCardSitsBesideItsTab"
    "EditorScreenshot.TheHeaderShowsTheMakersMarkBesideTheProductWord")
set_tests_properties(${desktop_tests} PROPERTIES ENVIRONMENT "TESK_OWN_DISPLAY=1")
