// The display-free tests build games, and every game holds textures. SFML 2 counts each texture
// as a GL resource from its construction on, and the first one makes the library's shared OpenGL
// context, which opens the X display (and aborts without one) even when no texture is ever
// created. This program defines that bookkeeping itself, as doing nothing: an executable's own
// definitions come before a shared library's, so its textures stay plain empty objects and no
// display is needed. A test that really used OpenGL here would crash rather than pass; it belongs
// among the gl tests.

#include <SFML/Window/GlResource.hpp>

namespace sf {

GlResource::GlResource() = default;

GlResource::~GlResource() = default;

} // namespace sf
