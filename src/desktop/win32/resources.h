// The resources' numbers, shared by the resource script and the code.
#pragma once

#define ZANDREL_ICON 1
// The string the Screen Saver Settings list a saver by; Windows reads string 1.
#define ZANDREL_DESCRIPTION 1
#define ZANDREL_SETTINGS_DIALOG 101
#define ZANDREL_PATTERN 1001
#define ZANDREL_CYCLE 1002
#define ZANDREL_SQUARE_PIXELS 1003
