// The display-free tests build games, and every game holds textures. SFML counts each texture as
// a GL resource from its construction on, and the first one makes the library's shared OpenGL
// context, which opens the X display (and aborts without one) even when no texture is ever
// created. A test program built with this file defines that bookkeeping itself, as doing nothing:
// an executable's own definitions come before a shared library's, so its textures stay plain
// empty objects and no display is needed. A test that really used OpenGL there would crash rather
// than pass; it belongs among the gl tests. It stands beside the SFML adapter as it, too, differs
// between SFML versions.

#include <SFML/Config.hpp>
#include <SFML/Window/GlResource.hpp>

namespace sf {

// SFML 3's constructor fills in a shared pointer to the shared context, which the implicit
// destructor lets go of; left empty, there is nothing to let go of. SFML 2 declares both.
GlResource::GlResource() = default;

#if SFML_VERSION_MAJOR < 3
GlResource::~GlResource() = default;
#endif

} // namespace sf
