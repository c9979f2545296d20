// The GStreamer plugin "lumivex": one element, `lumivex`.
#include <gst/gst.h>

#include "lumivex_element.h"

#ifndef PACKAGE
// GST_PLUGIN_DEFINE below expands PACKAGE, so it must be defined by then; a value set by the build
// wins.
#define PACKAGE "lumivex"
#endif

// Passes a failed registration on as FALSE, which makes GStreamer reject the plugin.
static gboolean pluginInit(GstPlugin* plugin) { return gst_lumivex_register(plugin); }

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, lumivex,
                  "Haze removal and local contrast for raw video frames", pluginInit,
                  LUMIVEX_PLUGIN_VERSION, "Proprietary", "lumivex", "lumivex")
