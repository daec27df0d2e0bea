# Files compiled on their own in unity builds: their file-local names (anonymous-namespace
# helpers, constants, test fixtures) clash with another file's in the same batch. Renaming the
# clash and taking the file off this list is as good; a new clash shows as a redefinition error in
# the ci or tsan build only.
set(DAZIRU_UNITY_APART
  DaziruClutter/DiskScanner.cpp
  DaziruClutter/InstalledApps.cpp
  DaziruClutter/LargeOldFileFinder.cpp
  DaziruClutter/RemovalExecutor.cpp
  DaziruContacts/DuplicateFinder.cpp
  DaziruContacts/VCard.cpp
  DaziruMaintenance/MaintenanceCatalog.cpp
  DaziruPlatform/KernelFiles.cpp
  DaziruPrivacy/PersistenceAuditor.cpp
  DaziruPrivacy/TraceScanner.cpp
  DaziruSensors/SystemReader.cpp
  DaziruUninstall/FlatpakApps.cpp
  DaziruUninstall/LeftoverFinder.cpp
  VuzavoVuzeraz/Applications/AppsModelRemoval.cpp
  VuzavoVuzeraz/Applications/Views/AppsCollection.cpp
  VuzavoVuzeraz/Applications/Views/BatchBar.cpp
  VuzavoVuzeraz/Applications/Views/LeftoverRow.cpp
  VuzavoVuzeraz/Applications/Views/OrphansList.cpp
  VuzavoVuzeraz/Applications/Views/UninstallStage.cpp
  VuzavoVuzeraz/Cleanup/CleanupCatalog.cpp
  VuzavoVuzeraz/Cleanup/ScanModelFullCare.cpp
  VuzavoVuzeraz/Cleanup/Views/CategoryCardPainting.cpp
  VuzavoVuzeraz/Cleanup/Views/CleanSummary.cpp
  VuzavoVuzeraz/Cleanup/Views/ConfirmPanel.cpp
  VuzavoVuzeraz/Cleanup/Views/DetailItemList.cpp
  VuzavoVuzeraz/Cleanup/Views/DetailPanel.cpp
  VuzavoVuzeraz/Cleanup/Views/FailureList.cpp
  VuzavoVuzeraz/Cleanup/Views/ReadyPreview.cpp
  VuzavoVuzeraz/Cleanup/Views/SectionHeader.cpp
  VuzavoVuzeraz/Cleanup/Views/SidePanel.cpp
  VuzavoVuzeraz/Clutter/Views/ClutterDuplicatesTab.cpp
  VuzavoVuzeraz/Clutter/Views/ClutterLargeTab.cpp
  VuzavoVuzeraz/Contacts/ContactsModel.cpp
  VuzavoVuzeraz/Drives/Views/WarpRenderer.cpp
  VuzavoVuzeraz/Effects/Views/AccessBanner.cpp
  VuzavoVuzeraz/Effects/Views/BrandRow.cpp
  VuzavoVuzeraz/Effects/Views/CapsuleLayer.cpp
  VuzavoVuzeraz/Effects/Views/DaziruRenderer.cpp
  VuzavoVuzeraz/Frame/ScriptedRunFullCare.cpp
  VuzavoVuzeraz/Frame/ScriptedRunPerformance.cpp
  VuzavoVuzeraz/Frame/Views/AppWindows.cpp
  VuzavoVuzeraz/Frame/Views/ModuleRail.cpp
  VuzavoVuzeraz/FullCare/Views/FullCarePanel.cpp
  VuzavoVuzeraz/Monitor/Views/SensorList.cpp
  VuzavoVuzeraz/Monitor/Views/ThermalRow.cpp
  VuzavoVuzeraz/Monitor/Views/TrashPanel.cpp
  VuzavoVuzeraz/Performance/PerformanceDryRun.cpp
  VuzavoVuzeraz/Performance/PerformanceFixture.cpp
  VuzavoVuzeraz/Performance/PerformanceModel.cpp
  VuzavoVuzeraz/Performance/Views/PerformanceLists.cpp
  VuzavoVuzeraz/Protection/ProtectionFixtures.cpp
  VuzavoVuzeraz/Protection/Views/ProtectionPrivacyList.cpp
  VuzavoVuzeraz/Shell/Views/Chip.cpp
  VuzavoVuzeraz/Shell/Views/FreedLine.cpp
  VuzavoVuzeraz/Shell/Views/GlowButton.cpp
  VuzavoVuzeraz/Shell/Views/QuietButton.cpp
  VuzavoVuzeraz/Shell/Views/SearchField.cpp
  VuzavoVuzeraz/Shell/Views/Spring.cpp
  VuzavoVuzeraz/Shell/Views/TrashNotice.cpp
  VuzavoVuzeraz/Shell/Views/WarningRow.cpp
)

foreach(file IN LISTS DAZIRU_UNITY_APART)
  get_filename_component(folder ${PROJECT_SOURCE_DIR}/${file} DIRECTORY)
  # Source properties belong to the folder whose CMakeLists added the file.
  while(NOT EXISTS ${folder}/CMakeLists.txt)
    get_filename_component(folder ${folder} DIRECTORY)
  endwhile()
  set_source_files_properties(${PROJECT_SOURCE_DIR}/${file} DIRECTORY ${folder}
    PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endforeach()
