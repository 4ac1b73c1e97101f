/*
 * Draws the scene's UI elements and overlay labels with Dear ImGui on top of the picture. draw()
 * settles the fonts, opens an ImGui frame, runs Impl::frame() and renders to the window's
 * framebuffer. frame() walks the element tree twice, first to measure, since the panel and the
 * label column must be known before a control is placed, then to draw. The components keep the
 * values: controls show them and write changes straight back. layOut() runs the same frame in a
 * private ImGui context and returns the boxes drawn.
 */
#include "frontend/window/DebugUi.h"

#include "frontend/window/DebugFont.h"
#include "frontend/window/Window.h"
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
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace nimbrel::frontend {

namespace {

// Clamped before packing, so a component outside 0..1 cannot spill into its neighbours; 0.5 gives
// 128.
ImU32 colorOf(const Color& c) {
    auto byte = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

// Where a text of this size starts inside a rectangle for an anchor (0..8, rows of three).
ImVec2 anchored(const Rect& r, TextAnchor anchor, ImVec2 size) {
    // The column takes 0, half or all of the spare width, the row the same of the height. Anchor 5
    // is column 2, row 1: a 40x20 text in a 200x100 rectangle at the origin starts at (160, 40). A
    // text larger than its rectangle has negative spare room and sticks out.
    const int a = static_cast<int>(anchor);
    const float fx = static_cast<float>(a % 3) * 0.5f, fy = static_cast<float>(a / 3) * 0.5f;
    return ImVec2(r.x + (r.width - size.x) * fx, r.y + (r.height - size.y) * fy);
}

// The menu's text at a canvas 1920 units high drawn 1920 pixels high; smaller windows scale it.
constexpr float MENU_FONT_PIXELS = 28.0f;
// What text over any sky needs behind it: dark enough under white, light enough to see through.
constexpr ImU32 BACKING = IM_COL32(12, 16, 24, 180);
constexpr float PANEL_MARGIN = 14.0f;
// A caption reads as one, apart from its value, and stays legible on the backing.
constexpr ImU32 CAPTION_COLOR = IM_COL32(184, 194, 209, 255);

// Read-outs whose bare value says nothing by itself, and the caption that goes before it.
struct Caption {
    std::string_view object, text;
};
constexpr Caption CAPTIONS[] = {{"OFFSET_TEXT", "UTC offset"}};

// Empty when the object's name is not in the table, which control() takes as no caption.
std::string_view captionOf(const UIElement& e) {
    for (const Caption& c : CAPTIONS)
        if (e.object().name() == c.object) return c.text;
    return {};
}

// measure() and control() both ask this, so the kinds that widen the label column are the kinds
// that use it.
bool labelledLeft(const UIElement& e) {
    return dynamic_cast<const Slider*>(&e) || dynamic_cast<const Dropdown*>(&e);
}

} // namespace

// Shared by the live display and layOut(), so its methods make no GL calls; `deviceReady` matters
// to draw() alone.
struct DebugUi::Impl {
    ImGuiContext* context = nullptr;
    DebugFont font;
    std::string fontLocale;
    float fontSizes[2] = {0.0f, 0.0f}; // the menu's, the overlay labels'
    bool deviceReady = false;
    bool wantsMouse = false;
    float scaleX = 1.0f, scaleY = 1.0f;
    float renderScale = 1.0f;
    // This frame's layout: the panel round the shown controls, the label column's width.
    ImVec2 panelMin, panelMax;
    bool anyShown = false;
    float labelColumn = 0.0f;
    std::vector<DebugBox> boxes;

    Impl() { boxes.reserve(64); }

    // Canvas units to window pixels; z and w are width and height. With a 1080x1920 canvas in a
    // 540x960 window, (100, 200, 300, 60) becomes (50, 100, 150, 30). The floor of one pixel is
    // there because ImGui takes a button size of 0 as a request to choose one itself.
    ImVec4 pixels(const UIElement& e) const {
        return ImVec4(e.rect.x * scaleX, e.rect.y * scaleY, std::max(e.rect.z * scaleX, 1.0f),
                      std::max(e.rect.w * scaleY, 1.0f));
    }

    // Asks ImGui for its last item, so it must come right after the item it is to record.
    void keep() {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        boxes.push_back({a.x, a.y, b.x, b.y});
    }

    // The sizes wanted for a window of this height: rebuilt (with the atlas's texture) only
    // when they change, so steady frames build nothing.
    bool fontsWanted(const Engine& engine, int height, float labelPixels) {
        // The menu's font follows the window's height down to 13 pixels: a height of 960 gives 14,
        // while 600 would give 8.75 and gets 13. Rounding lets small changes of height pass
        // without a rebuild.
        const float menu =
            std::round(std::max(MENU_FONT_PIXELS * static_cast<float>(height) / 1920.0f, 13.0f));
        const float label = labelPixels > 0.0f ? labelPixels : menu;
        // The stored sizes start at 0 and the menu's is at least 13, so the first call builds.
        if (menu == fontSizes[0] && label == fontSizes[1] && fontLocale == engine.locale()) return false;
        fontSizes[0] = menu;
        fontSizes[1] = label;
        fontLocale = engine.locale();
        font.build(ImGui::GetIO().Fonts, fontLocale, fontSizes);
        return true;
    }

    // Grows the panel and the label column over the shown elements, depth first; an inactive
    // object hides its whole subtree. The menu font must be pushed already, as CalcTextSize()
    // measures with the current font.
    void measure(const SceneObject& o) {
        if (!o.activeInHierarchy()) return;
        for (const auto& c : o.components())
            if (auto* e = dynamic_cast<UIElement*>(c.get()); e && e->shown()) {
                const ImVec4 r = pixels(*e);
                // The first element sets the bounds; growing from zeros would stretch the panel to
                // the window's corner.
                if (!anyShown) {
                    panelMin = ImVec2(r.x, r.y);
                    panelMax = ImVec2(r.x + r.z, r.y + r.w);
                }
                panelMin = ImVec2(std::min(panelMin.x, r.x), std::min(panelMin.y, r.y));
                panelMax = ImVec2(std::max(panelMax.x, r.x + r.z), std::max(panelMax.y, r.y + r.w));
                anyShown = true;
                if (labelledLeft(*e))
                    labelColumn = std::max(labelColumn, ImGui::CalcTextSize(e->text.c_str()).x);
            }
        for (const Node* child : o.node().children())
            measure(child->object());
    }

    void control(UIElement& e) {
        if (!e.shown()) return;
        const ImVec4 r = pixels(e);
        const ImGuiStyle& style = ImGui::GetStyle();
        const float fontSize = ImGui::GetFontSize();
        // Each frame as high as its rectangle: what the mouse reaches is what is drawn.
        const float padY = std::max((r.w - fontSize) * 0.5f, 1.0f);
        const float textY = r.y + (r.w - fontSize) * 0.5f;
        // The element's address keeps controls apart that share a label, such as "##value" below.
        ImGui::PushID(&e);
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(style.FramePadding.x, padY));
        if (auto* t = dynamic_cast<Text*>(&e)) {
            ImGui::SetCursorScreenPos(ImVec2(r.x, textY));
            if (const std::string_view caption = captionOf(e); !caption.empty()) {
                ImGui::PushStyleColor(ImGuiCol_Text, CAPTION_COLOR);
                ImGui::TextUnformatted(caption.data(), caption.data() + caption.size());
                ImGui::PopStyleColor();
                keep();
                ImGui::SameLine();
            }
            ImGui::TextUnformatted(t->text.c_str());
            keep();
        } else if (auto* b = dynamic_cast<Button*>(&e)) {
            ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
            if (ImGui::Button(b->text.c_str(), ImVec2(r.z, r.w))) b->click();
            keep();
        } else if (auto* g = dynamic_cast<Toggle*>(&e)) {
            ImGui::SetCursorScreenPos(ImVec2(r.x, r.y));
            bool on = g->isOn;
            // ImGui has flipped the local copy. The setter runs on a change alone, so a steady
            // frame leaves the scene as it is.
            if (ImGui::Checkbox(g->text.c_str(), &on)) g->setIsOn(on);
            keep();
        } else if (labelledLeft(e)) {
            ImGui::SetCursorScreenPos(ImVec2(r.x, textY));
            ImGui::TextUnformatted(e.text.c_str());
            keep();
            // Controls line up behind the widest label: 80 pixels of label with an inner spacing
            // of 4 make 88, which leaves 212 of a 300-pixel row.
            const float column = labelColumn + style.ItemInnerSpacing.x * 2.0f;
            ImGui::SetCursorScreenPos(ImVec2(r.x + column, r.y));
            ImGui::SetNextItemWidth(std::max(r.z - column, 1.0f));
            if (auto* d = dynamic_cast<Dropdown*>(&e)) {
                const std::string_view chosen = d->selectedText();
                // ImGui wants a terminated string, which a view does not promise.
                const std::string preview(chosen);
                const bool open = ImGui::BeginCombo("##value", preview.c_str());
                keep();
                if (open) {
                    for (size_t i = 0; i < d->options.size(); ++i)
                        if (ImGui::Selectable(d->options[i].c_str(), static_cast<int32_t>(i) == d->value))
                            d->setValue(static_cast<int32_t>(i));
                    ImGui::EndCombo();
                }
            } else if (auto* s = dynamic_cast<Slider*>(&e)) {
                float v = s->value;
                if (ImGui::SliderFloat("##value", &v, s->minValue, s->maxValue)) s->setValue(v);
                keep();
            }
        }
        ImGui::PopStyleVar();
        ImGui::PopID();
    }

    void visit(const SceneObject& o) {
        if (!o.activeInHierarchy()) return;
        for (const auto& c : o.components())
            if (auto* e = dynamic_cast<UIElement*>(c.get())) control(*e);
        for (const Node* child : o.node().children())
            visit(child->object());
    }

    /// The frame's controls and labels, between ImGui's NewFrame and Render.
    void frame(Engine& engine, int width, int height) {
        boxes.clear();
        const Canvas* canvas = Canvas::findActive(engine.scene());
        if (canvas && canvas->enabled()) {
            scaleX = static_cast<float>(width) / std::max(canvas->referenceSize.x, 1.0f);
            scaleY = static_cast<float>(height) / std::max(canvas->referenceSize.y, 1.0f);
            // Pushed before measuring, so that the widths are those of the font the controls are
            // drawn in.
            ImGui::PushFont(font.font(0));
            anyShown = false;
            labelColumn = 0.0f;
            measure(canvas->object());
            if (anyShown) {
                const float margin = PANEL_MARGIN * scaleY;
                ImGui::SetNextWindowPos(ImVec2(panelMin.x - margin, panelMin.y - margin));
                ImGui::SetNextWindowSize(
                    ImVec2(panelMax.x - panelMin.x + margin * 2.0f, panelMax.y - panelMin.y + margin * 2.0f));
                ImGui::PushStyleColor(ImGuiCol_WindowBg, BACKING);
                ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 10.0f * scaleY);
                ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
                ImGui::Begin("##nimbrel-debug", nullptr,
                             ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoScrollWithMouse);
                visit(canvas->object());
                ImGui::End();
                ImGui::PopStyleVar(2);
                ImGui::PopStyleColor();
            }
            ImGui::PopFont();
        }
        // The foreground list lies over ImGui's windows, so labels cover the panel and not the
        // reverse. Their rectangles are used as window pixels, without the canvas scale.
        ImDrawList* labels = ImGui::GetForegroundDrawList();
        // Built at the first label's size; ImGui scales it for labels of another size.
        ImFont* labelFont = font.font(1);
        ImFont* menuFont = font.font(0);
        bool scaleShown = false;
        for (const OverlayLabel& l : engine.overlay()) {
            const float px = l.style.fontSize > 0 ? static_cast<float>(l.style.fontSize) : fontSizes[0];
            const ImVec2 size = labelFont->CalcTextSizeA(px, l.rect.width, 0.0f, l.text.c_str());
            const ImVec2 at = anchored(l.rect, l.style.alignment, size);
            const float pad = std::round(px * 0.12f);
            labels->AddRectFilled(ImVec2(at.x - pad, at.y), ImVec2(at.x + size.x + pad, at.y + size.y),
                                  BACKING, pad);
            labels->AddText(labelFont, px, at, colorOf(l.style.textColor), l.text.c_str());
            boxes.push_back({at.x, at.y, at.x + size.x, at.y + size.y});
            // The window's own line, beside the first label (the frame-time line), so that
            // nothing under it is covered: the share of the window's size the picture is
            // rendered at. The scene's labels, and so the sim's dump, stay as they are.
            if (!scaleShown) {
                scaleShown = true;
                char line[32];
                std::snprintf(line, sizeof line, "render scale %.0f%%",
                              static_cast<double>(renderScale) * 100.0);
                const float small = fontSizes[0];
                const ImVec2 lineSize = menuFont->CalcTextSizeA(small, FLT_MAX, 0.0f, line);
                // Keeps the line inside the right edge, even at the cost of covering part of a
                // long label: in a window 1080 wide, with a 150-pixel line and a pad of 3, it
                // starts at 927 at the latest.
                const float right = static_cast<float>(width) - lineSize.x - pad;
                const ImVec2 p(std::min(at.x + size.x + pad * 3.0f, right), at.y + size.y - lineSize.y - pad);
                labels->AddRectFilled(ImVec2(p.x - pad, p.y - pad * 0.5f),
                                      ImVec2(p.x + lineSize.x + pad, p.y + lineSize.y + pad * 0.5f), BACKING,
                                      pad);
                labels->AddText(menuFont, small, p, colorOf(l.style.textColor), line);
                boxes.push_back({p.x, p.y, p.x + lineSize.x, p.y + lineSize.y});
            }
        }
        // Only the controls hold the pointer: a drag anywhere else moves the pages.
        wantsMouse = ImGui::IsAnyItemHovered() || ImGui::IsAnyItemActive() ||
                     ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId);
    }

    // The first size above 0 decides the label font; 0 tells fontsWanted() to use the menu's size.
    float firstLabelPixels(const Engine& engine) const {
        for (const OverlayLabel& l : engine.overlay())
            if (l.style.fontSize > 0) return static_cast<float>(l.style.fontSize);
        return 0.0f;
    }
};

// Needs the window's GL context current and the window's callbacks already set, because the GLFW
// backend installs its own and passes events on to those it found.
DebugUi::DebugUi(Window& window) : _impl(std::make_unique<Impl>()) {
    IMGUI_CHECKVERSION();
    _impl->context = ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr; // the layout is the scene's, not a file's
    ImGui::StyleColorsDark();
    // Chains to the window's own callbacks, so the offset drag and the keys keep working.
    ImGui_ImplGlfw_InitForOpenGL(static_cast<GLFWwindow*>(window.handle()), true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
}

// The backends go first, since they keep their data in the ImGui context.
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
    Impl& m = *_impl;
    const Canvas* canvas = Canvas::findActive(engine.scene());
    const bool controls = canvas && canvas->enabled();
    if (!controls && engine.overlay().size() == 0) {
        // Without this the last drawn frame's answer would linger and hold the pointer with no
        // control left.
        m.wantsMouse = false;
        return;
    }
    // Fonts are settled before NewFrame(), as ImGui locks the atlas from there until Render().
    if (m.fontsWanted(engine, height, m.firstLabelPixels(engine)) && m.deviceReady) {
        // The backend made the texture of the old atlas; NewFrame makes the first one itself.
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    ImGui_ImplOpenGL3_NewFrame();
    m.deviceReady = true;
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    m.frame(engine, width, height);
    ImGui::Render();
    // Whatever framebuffer was bound before, the display goes to the window's.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// Needs neither a window nor GL. No input is fed in, so no control is triggered, and the render
// scale line shows its default of 100%.
std::vector<DebugBox> DebugUi::layOut(Engine& engine, int width, int height) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    Impl m;
    m.context = ImGui::CreateContext();
    ImGui::SetCurrentContext(m.context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    // ImGui insists on a time step above zero; nothing here is timed by it.
    io.DeltaTime = 1.0f / 30.0f;
    ImGui::StyleColorsDark();
    m.fontsWanted(engine, height, m.firstLabelPixels(engine));
    unsigned char* texels = nullptr;
    int tw = 0, th = 0;
    io.Fonts->GetTexDataAsAlpha8(&texels, &tw, &th);
    ImGui::NewFrame();
    m.frame(engine, width, height);
    ImGui::Render();
    std::vector<DebugBox> boxes = m.boxes;
    // The context owns the atlas, so the font pointers in `m` are dead from here on, while the
    // boxes are plain numbers. Putting the earlier context back lets a live display carry on with
    // its own.
    ImGui::DestroyContext(m.context);
    ImGui::SetCurrentContext(previous);
    return boxes;
}

} // namespace nimbrel::frontend
