#pragma once
// Every GL call goes through libepoxy, which resolves entry points (extensions
// included) for EGL and GTK contexts alike.
#include <epoxy/gl.h>
