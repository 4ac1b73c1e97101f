/*
 * Opens one GLFW window on the primary screen and turns GLFW's C callbacks into calls of the
 * handlers in WindowEvents. create() stores the Window in GLFW's user pointer, and the static
 * callbacks get it back through owner(). The frame loop drives all this: handlers normally run
 * inside pollEvents() or waitEvents(), on the thread that calls them.
 */
#include "frontend/window/Window.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace nimbrel::frontend {

namespace {
Window* owner(GLFWwindow* w) {
    return static_cast<Window*>(glfwGetWindowUserPointer(w));
}
} // namespace

std::unique_ptr<Window> Window::create(const char* title, std::string& error) {
    if (!glfwInit()) {
        error = "no display: GLFW cannot initialise";
        return nullptr;
    }
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) {
        glfwTerminate();
        error = "no screen found";
        return nullptr;
    }
    // Hints apply to windows created after them, so they have to come before glfwCreateWindow.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow* w = glfwCreateWindow(mode->width, mode->height, title, nullptr, nullptr);
    if (!w) {
        glfwTerminate();
        error = "cannot open a window with an OpenGL 3.3 core context";
        return nullptr;
    }
    std::unique_ptr<Window> win(new Window);
    win->_window = w;
    win->_screenWidth = mode->width;
    win->_screenHeight = mode->height;
    // Set before the callbacks, which dereference it. The object's address stays put when the
    // unique_ptr is moved.
    glfwSetWindowUserPointer(w, win.get());
    glfwMakeContextCurrent(w);
    glfwSwapInterval(0); // the frame loop paces itself by sleeping
    glfwSetWindowIconifyCallback(w, [](GLFWwindow* gw, int i) { onIconify(gw, i); });
    glfwSetCursorPosCallback(w, [](GLFWwindow* gw, double x, double y) { onCursor(gw, x, y); });
    glfwSetMouseButtonCallback(w, [](GLFWwindow* gw, int b, int a, int m) { onButton(gw, b, a, m); });
    glfwSetKeyCallback(w, [](GLFWwindow* gw, int k, int s, int a, int m) { onKey(gw, k, s, a, m); });
    return win;
}

// glfwTerminate ends GLFW for the whole process, so two Window objects cannot overlap in time.
Window::~Window() {
    if (_window) glfwDestroyWindow(static_cast<GLFWwindow*>(_window));
    glfwTerminate();
}

void Window::onIconify(void* window, int iconified) {
    Window* w = owner(static_cast<GLFWwindow*>(window));
    w->_visible = iconified == 0;
    if (w->_events.visibilityChanged) w->_events.visibilityChanged(w->_visible);
}

void Window::onCursor(void* window, double x, double) {
    Window* w = owner(static_cast<GLFWwindow*>(window));
    if (w->_dragging && w->_events.dragged) w->_events.dragged(static_cast<float>(x - w->_lastX));
    // Kept up to date without a drag too, so the first step of one starts from the pointer's
    // place: pressed at 100 and moved to 104, it reports 4, not 104.
    w->_lastX = x;
}

void Window::onButton(void* window, int button, int action, int) {
    Window* w = owner(static_cast<GLFWwindow*>(window));
    if (button == GLFW_MOUSE_BUTTON_LEFT) w->_dragging = action == GLFW_PRESS;
}

void Window::onKey(void* window, int key, int, int action, int) {
    Window* w = owner(static_cast<GLFWwindow*>(window));
    // Only releases are dropped: GLFW_REPEAT passes, so a held arrow key keeps stepping.
    if (action == GLFW_RELEASE || !w->_events.arrowKey) return;
    if (key == GLFW_KEY_LEFT) w->_events.arrowKey(-1);
    if (key == GLFW_KEY_RIGHT) w->_events.arrowKey(1);
    if (key == GLFW_KEY_ESCAPE) glfwSetWindowShouldClose(static_cast<GLFWwindow*>(window), GLFW_TRUE);
}

bool Window::shouldClose() const {
    return glfwWindowShouldClose(static_cast<GLFWwindow*>(_window));
}
void Window::pollEvents() {
    glfwPollEvents();
}
void Window::waitEvents(double seconds) {
    glfwWaitEventsTimeout(seconds);
}
void Window::swapBuffers() {
    glfwSwapBuffers(static_cast<GLFWwindow*>(_window));
}
int Window::framebufferWidth() const {
    int w = 0, h = 0;
    glfwGetFramebufferSize(static_cast<GLFWwindow*>(_window), &w, &h);
    return w;
}
int Window::framebufferHeight() const {
    int w = 0, h = 0;
    glfwGetFramebufferSize(static_cast<GLFWwindow*>(_window), &w, &h);
    return h;
}

} // namespace nimbrel::frontend
