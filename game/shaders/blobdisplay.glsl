// The blob mask shown over the world: the view rectangle maps a world
// point on the mask's plane to its texel (the rectangle starts at the right
// edge). Inside the mask the blob colour, with a rim on the better tier and
// a pulsing ring round the focus point while it is strong.
#include "StageMacros.glsl"
#include "WorldPlaneVertex.glsl"
#ifdef FRAGMENT
precision highp float;
uniform sampler2D _MainTex;
uniform mediump vec4 _Color;
uniform mediump vec4 _RimColor;
uniform highp vec4 _ViewRect;
uniform highp vec4 _Focus;
VARYING_IN highp vec2 worldXY;
void main()
{
    vec2 uv = vec2(1.0 - (worldXY.x - _ViewRect.x) / _ViewRect.z, (worldXY.y - _ViewRect.y) / _ViewRect.w);
    float m = SAMPLE_2D(_MainTex, uv).r;
    float inside = smoothstep(0.45, 0.55, m);
    vec3 colour = _Color.rgb;
#ifdef BLOB_RIM
    colour = mix(_RimColor.rgb, colour, smoothstep(0.55, 0.9, m));
#endif
    float ring = 1.0 - smoothstep(0.0, 0.06, abs(distance(worldXY, _Focus.xy) - 0.3 * _Focus.z));
    float glow = clamp(ring * _Focus.w, 0.0, 1.0);
    fragColor = vec4(mix(colour, vec3(1.0), glow * inside), inside * _Color.a);
}
#endif
