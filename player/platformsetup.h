#pragma once
// The platform start-up and shutdown the player process runs, shared with the
// programs that stand in for it (the desktop tests, the sprite benchmark).

// Drive prefixes "|R|", "|D|", "|T|" (either case) and their flags; resource
// is the default drive.
void setUpPlayerDrives();
// The platform modules in start-up order, after the QApplication exists.
void initPlayerModules();
// The modules in reverse order, then the drives.
void cleanupPlayerModules();
