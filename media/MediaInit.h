#pragma once

// Starts the media framework. Must run before the QApplication exists.
void initMediaFramework(int* argc, char*** argv);
