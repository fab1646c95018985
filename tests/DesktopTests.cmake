# Tests that move the Xvfb display's pointer or take its keyboard focus share one desktop: ctest
# runs them one at a time. Read by ctest after the discovered tests are defined.
set(desktop_tests
    "TooltipCardLive.PacingHintsAndPressesOnARealMessageLoop"
    "TeskKeyboardTyping.TypingKeysPlayFromMiddleCAndAShiftReleasesAHeldOne"
    "TeskEditorWindow.KeepsTheSizeAWindowSettledAtForTheNextEditor"
    "TeskEditorWindow.WatchdogDrivesFramesOnlyWhileTheWindowShowsAndRefreshesHaveStopped"
    "TeskEditorWindow.ClosesWithTheOptionsMenuAndEveryOverlayOpen"
    "StandaloneWindow.ShowsTheEditorAtTheSizeLastUsed")
set_tests_properties(${desktop_tests} PROPERTIES RESOURCE_LOCK desktop)
