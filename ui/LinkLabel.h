#pragma once
// The main window's link to the product's home page.

#include "framework/Static.h"

class CLinkLabel : public CStatic {
};
