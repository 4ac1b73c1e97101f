#include "effects/EffectInputs.h"

#include "effects/ColorSCurveContrast.h"
#include "effects/LightningBolt.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Graphics.h"
#include "platform/engine/Node.h"
#include "platform/engine/SceneObject.h"

#include <algorithm>

namespace nimbrel {

namespace {

void addBolt(const LightningBolt& bolt, const Node& node, WeatherInputs& out) {
    if (out.boltCount == WeatherInputs::MAX_BOLTS) return;
    const float brightness = bolt.brightness();
    const auto& points = bolt.points();
    const auto& strokes = bolt.strokes();
    if (brightness <= 0.0f || points.empty() || strokes.empty()) return;
    BoltDraw& b = out.bolts[out.boltCount];
    b.firstStroke = out.boltStrokeCount;
    b.strokeCount = 0;
    b.brightness = brightness;
    b.glowWidth = std::max(finiteOr(bolt.glowWidth, 0.0f), 0.0f);
    b.coreWidth = std::max(finiteOr(bolt.coreWidth, 0.0f), 0.0f);
    b.color = Vec3(bolt.color.r, bolt.color.g, bolt.color.b);
    const Mat4 toWorld = node.localToWorld();
    for (size_t s = 0; s < strokes.size(); ++s) {
        const int first = std::clamp(strokes[s], 0, static_cast<int>(points.size()));
        const int end = s + 1 < strokes.size()
                            ? std::clamp(strokes[s + 1], first, static_cast<int>(points.size()))
                            : static_cast<int>(points.size());
        const int n = end - first;
        if (n < 2) continue;
        if (out.boltStrokeCount == WeatherInputs::MAX_BOLT_STROKES ||
            out.boltPointCount + n > WeatherInputs::MAX_BOLT_POINTS)
            break;
        BoltStroke& st = out.boltStrokes[out.boltStrokeCount++];
        st.firstPoint = out.boltPointCount;
        st.pointCount = n;
        st.width = s < bolt.strokeWidths().size() ? bolt.strokeWidths()[s] : 1.0f;
        for (int i = first; i < end; ++i)
            out.boltPoints[out.boltPointCount++] = Vec3(toWorld * Vec4(points[static_cast<size_t>(i)], 1.0f));
        ++b.strokeCount;
    }
    if (b.strokeCount > 0) ++out.boltCount;
}

} // namespace

void gatherBolts(const Engine& engine, WeatherInputs& out) {
    for (const auto& o : engine.scene().objects()) {
        if (o->isTemplate() || !o->activeInHierarchy()) continue;
        for (const auto& c : o->components())
            if (c->enabled())
                if (const auto* b = dynamic_cast<const LightningBolt*>(c.get())) addBolt(*b, o->node(), out);
    }
}

void gatherContrast(const SceneObject& camera, WeatherInputs& out) {
    const auto* filter = camera.getComponent<Weather::ColorSCurveContrast>();
    if (!filter || !filter->enabled()) return;
    out.contrast = true;
    // What the filter last sent its material is what its shader would draw with.
    const Material* m = filter->heldMaterial();
    const Vec4 red(filter->RedSteepness, filter->RedGamma, 0, 0);
    const Vec4 green(filter->GreenSteepness, filter->GreenGamma, 0, 0);
    const Vec4 blue(filter->BlueSteepness, filter->BlueGamma, 0, 0);
    out.contrastRed = m ? m->getVector("_Red", red) : red;
    out.contrastGreen = m ? m->getVector("_Green", green) : green;
    out.contrastBlue = m ? m->getVector("_Blue", blue) : blue;
}

} // namespace nimbrel
