#pragma once
#include <string>
#include <vector>

#include "terminal/door_context.h"

// Ready-made presentation routines built on the output pipeline and the input line.
// lines is indexed from 0 here; count says how many of them to show.
void DoorShowLines(Door& door, const std::vector<std::string>& lines, int centre, int count);
void DoorPrintText(Door& door, std::string& text, int newlines);
void DoorPrintHighlighted(Door& door, const std::string& text, int avoid, int newlines);
void DoorPrintRainbow(Door& door, const std::string& text, int beep, int newlines, int start);
void DoorAskField(Door& door, const std::string& label, const std::string& question, int question_colour,
                  int length, int label_colour);
void DoorAskRuler(Door& door, const std::string& prompt, int length, int ruler_colour, int input_colour);
std::string DoorGetKey(Door& door);
