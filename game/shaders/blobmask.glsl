// The blobs' mask: each blob adds its squared radius over its squashed
// squared distance; where the sum passes 1 the mask is white. The quad
// covers the view, so every texel is written.
#include "StageMacros.glsl"
#include "WorldPlaneVertex.glsl"
#ifdef FRAGMENT
precision highp float;
uniform highp float _BlobCount;
uniform highp vec4 _BlobPositions[20];
uniform highp vec4 _BlobShapes[20];
VARYING_IN highp vec2 worldXY;
void main()
{
    float field = 0.0;
    for (int i = 0; i < 20; ++i)
    {
        if (float(i) >= _BlobCount)
            break;
        vec4 blob = _BlobPositions[i];
        vec2 d = (worldXY - blob.xy) / max(abs(_BlobShapes[i].xy), vec2(0.05));
        field += blob.w / max(dot(d, d), 0.0001);
    }
    float v = smoothstep(0.8, 1.2, field);
    fragColor = vec4(v, v, v, 1.0);
}
#endif
