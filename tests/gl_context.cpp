// Drawing tests need OpenGL, and so an X display (`make test` runs them under Xvfb).

#include <SFML/Window/Context.hpp>

#include <gtest/gtest.h>

#include <memory>

namespace {

// SFML 2.5 opens X connections for every texture made while no OpenGL context is active on the
// thread, and never closes them: after a few dozen textures the display refuses more and the
// program aborts. One context kept active for the whole run of the test program avoids that.
class ActiveGlContext : public testing::Environment {
public:
    void SetUp() override { context = std::make_unique<sf::Context>(); }
    void TearDown() override { context.reset(); }

private:
    std::unique_ptr<sf::Context> context;
};

[[maybe_unused]] testing::Environment* const activeGlContext =
    testing::AddGlobalTestEnvironment(new ActiveGlContext);

} // namespace
