#include "frontend/DebugUi.h"

#include "frontend/Window.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Node.h"
#include "platform/engine/Overlay.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/UI.h"
#include "render/Gl.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cstdio>

namespace nimbrel::frontend {

namespace {

ImU32 colorOf(const Color& c) {
    auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

// Where a text of this size starts inside a rectangle for an anchor (0..8, rows of three).
ImVec2 anchored(const Rect& r, TextAnchor anchor, ImVec2 size) {
    const int a = static_cast<int>(anchor);
    const float fx = static_cast<float>(a % 3) * 0.5f, fy = static_cast<float>(a / 3) * 0.5f;
    return ImVec2(r.x + (r.width - size.x) * fx, r.y + (r.height - size.y) * fy);
}

} // namespace

struct DebugUi::Impl {
    ImGuiContext* context = nullptr;
    bool wantsMouse = false;
    float scaleX = 1.0f, scaleY = 1.0f;
    float renderScale = 1.0f;

    void control(UIElement& e) {
        if (!e.shown()) return;
        const ImVec2 pos(e.rect.x * scaleX, e.rect.y * scaleY);
        const ImVec2 size(std::max(e.rect.z * scaleX, 1.0f), std::max(e.rect.w * scaleY, 1.0f));
        ImGui::SetCursorPos(pos);
        ImGui::PushID(&e);
        ImGui::PushItemWidth(size.x);
        if (auto* t = dynamic_cast<Text*>(&e)) {
            ImGui::TextUnformatted(t->text.c_str());
        } else if (auto* b = dynamic_cast<Button*>(&e)) {
            if (ImGui::Button(b->text.c_str(), size)) b->click();
        } else if (auto* g = dynamic_cast<Toggle*>(&e)) {
            bool on = g->isOn;
            if (ImGui::Checkbox(g->text.c_str(), &on)) g->setIsOn(on);
        } else if (auto* d = dynamic_cast<Dropdown*>(&e)) {
            const std::string_view chosen = d->selectedText();
            const std::string preview(chosen);
            if (ImGui::BeginCombo(d->text.c_str(), preview.c_str())) {
                for (size_t i = 0; i < d->options.size(); ++i)
                    if (ImGui::Selectable(d->options[i].c_str(), static_cast<int32_t>(i) == d->value))
                        d->setValue(static_cast<int32_t>(i));
                ImGui::EndCombo();
            }
        } else if (auto* s = dynamic_cast<Slider*>(&e)) {
            float v = s->value;
            if (ImGui::SliderFloat(s->text.c_str(), &v, s->minValue, s->maxValue)) s->setValue(v);
        }
        ImGui::PopItemWidth();
        ImGui::PopID();
    }

    void visit(const SceneObject& o) {
        if (!o.activeInHierarchy()) return;
        for (const auto& c : o.components())
            if (auto* e = dynamic_cast<UIElement*>(c.get())) control(*e);
        for (const Node* child : o.node().children())
            visit(child->object());
    }
};

DebugUi::DebugUi(Window& window) : _impl(std::make_unique<Impl>()) {
    IMGUI_CHECKVERSION();
    _impl->context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr; // the layout is the scene's, not a file's
    ImGui::StyleColorsDark();
    // Chains to the window's own callbacks, so the offset drag and the keys keep working.
    ImGui_ImplGlfw_InitForOpenGL(static_cast<GLFWwindow*>(window.handle()), true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
}

DebugUi::~DebugUi() {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext(_impl->context);
}

bool DebugUi::wantsMouse() const {
    return _impl->wantsMouse;
}

bool DebugUi::showing(const Engine& engine) const {
    const Canvas* canvas = Canvas::findActive(engine.scene());
    return (canvas && canvas->enabled()) || engine.overlay().size() > 0;
}

void DebugUi::setRenderScale(float scale) {
    _impl->renderScale = scale;
}

void DebugUi::draw(Engine& engine, int width, int height) {
    const Canvas* canvas = Canvas::findActive(engine.scene());
    const bool controls = canvas && canvas->enabled();
    if (!controls && engine.overlay().size() == 0) {
        _impl->wantsMouse = false;
        return;
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    if (controls) {
        _impl->scaleX = static_cast<float>(width) / std::max(canvas->referenceSize.x, 1.0f);
        _impl->scaleY = static_cast<float>(height) / std::max(canvas->referenceSize.y, 1.0f);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), static_cast<float>(height)));
        ImGui::Begin("##nimbrel-debug", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
        ImGui::SetWindowFontScale(std::max(_impl->scaleY * 1920.0f / 900.0f, 1.0f));
        _impl->visit(canvas->object());
        ImGui::End();
    }
    ImDrawList* labels = ImGui::GetForegroundDrawList();
    ImFont* font = ImGui::GetFont();
    bool scaleShown = false;
    for (const OverlayLabel& l : engine.overlay()) {
        const float px = l.style.fontSize > 0 ? static_cast<float>(l.style.fontSize) : ImGui::GetFontSize();
        const ImVec2 size = font->CalcTextSizeA(px, l.rect.width, 0.0f, l.text.c_str());
        const ImVec2 at = anchored(l.rect, l.style.alignment, size);
        labels->AddText(font, px, at, colorOf(l.style.textColor), l.text.c_str());
        // The window's own line, under the first label (the frame-time line): the share of
        // the window's size the picture is rendered at. The scene's labels, and so the sim's
        // dump, stay as they are.
        if (!scaleShown) {
            scaleShown = true;
            char line[32];
            std::snprintf(line, sizeof line, "render scale %.0f%%",
                          static_cast<double>(_impl->renderScale) * 100.0);
            labels->AddText(font, px, ImVec2(at.x, at.y + size.y), colorOf(l.style.textColor), line);
        }
    }
    ImGui::Render();
    _impl->wantsMouse = ImGui::GetIO().WantCaptureMouse;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

} // namespace nimbrel::frontend
