@rem Stanowisko z emulatorem drukarki obok: printer-emulator.exe --bench
@rem uruchamia printer-panel.exe i parag.exe (Com2 na emulatorze) z tego
@rem folderu i kończy się razem z parag.exe. Okno konsoli zamyka się od razu.
@start "" /b "%~dp0printer-emulator.exe" --bench
