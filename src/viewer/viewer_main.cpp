/*
 * Runs the door's start-up first, because the viewer reads on in the configuration file it leaves
 * open.
 */
#include "door/door_start.h"
#include "viewer/viewer.h"

void ViewerMain(Door& door, const std::vector<std::string>& args) {
  DoorStart(door, args);
  RunViewer(door);
}
