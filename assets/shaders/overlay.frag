// Lays a smaller premultiplied image (the clouds, the particle layers) over the picture,
// filtered up.
#include "layer.glsl"
uniform sampler2D uLayer;
uniform vec4 uLayerArea;
in vec2 vUv;
out vec4 fragColor;
void main() {
    fragColor = texture(uLayer, layerUv(vUv, uLayerArea));
}
