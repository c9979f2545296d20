// The `lumivex` element: a GstVideoFilter that enhances raw NV21, NV12, I420, RGBA and RGBx
// frames through one front end per stream (see frame_runner.h), in place when the buffer is
// writable, otherwise into the downstream buffer.
#pragma once

#include <gst/gst.h>

G_BEGIN_DECLS

// The element's type, registered on first use; the plugin registers it as "lumivex".
GType gst_lumivex_get_type(void);

// Registers the element "lumivex" with `plugin` (the plugin's init, and tests that register
// the plugin statically).
gboolean gst_lumivex_register(GstPlugin* plugin);

G_END_DECLS
