/*
 * Turns a cairo image surface into JPEG bytes by way of a GdkPixbuf; a step that fails ends the
 * work with an error instead of bytes.
 */
#include "platform/gtk/jpeg_snapshot.h"

#include <gdk/gdk.h>

#include "platform/gtk/gobject_ref.h"

namespace kv::platform::gtk {

Result<std::vector<uint8_t>> encode_jpeg(cairo_surface_t* surface) {
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    return make_error("no picture of the page");
  }
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  if (width <= 0 || height <= 0) return make_error("the page has no visible area");
  auto pixbuf = GRef<GdkPixbuf>::adopt(gdk_pixbuf_get_from_surface(surface, 0, 0, width, height));
  if (!pixbuf) return make_error("the picture could not be read");
  // JPEG has no alpha: flatten onto white, as a transparent page shows on a light backdrop.
  if (gdk_pixbuf_get_has_alpha(pixbuf.get())) {
    // Overall alpha 255 keeps the picture at full strength, and both colours of the 8-pixel
    // checkerboard are white, so no pattern shows. The old pixbuf must live until the new one has
    // been made from it.
    pixbuf = GRef<GdkPixbuf>::adopt(gdk_pixbuf_composite_color_simple(
        pixbuf.get(), width, height, GDK_INTERP_NEAREST, 255, 8, 0xffffffu, 0xffffffu));
    if (!pixbuf) return make_error("the picture could not be flattened");
  }
  gchar* buffer = nullptr;
  gsize size = 0;
  GErrorPtr error;
  if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "jpeg", ErrorSlot(error), "quality",
                                 "85", nullptr)) {
    return make_error(error ? error->message : "JPEG encoding failed");
  }
  // The encoder allocated this buffer with GLib; it is freed on return, after the vector has
  // copied its bytes.
  GCharPtr owned(buffer);
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
  return std::vector<uint8_t>(bytes, bytes + size);
}

}  // namespace kv::platform::gtk
