// The route traveller's shell: pass 0 its inside (back faces, darkened),
// pass 1 (SHELL_FRONT) its front, see-through, with a bright rim, tinted by
// the route texture when the route has one.
#include "StageMacros.glsl"
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_NORMAL0;
VS_IN highp vec2 in_TEXCOORD0;
VARYING_OUT highp vec2 vs_TEXCOORD0;
VARYING_OUT mediump float vs_RIM;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0;
    // The object-space normal's facing along z stands in for the view angle.
    vs_RIM = 1.0 - abs(normalize(in_NORMAL0).z);
}
#endif
#ifdef FRAGMENT
precision mediump float;
uniform mediump vec4 _Color;
uniform mediump float _HasSlotTex;
uniform lowp sampler2D _SlotTex;
VARYING_IN highp vec2 vs_TEXCOORD0;
VARYING_IN mediump float vs_RIM;
void main()
{
    mediump vec3 tint = mix(vec3(1.0), SAMPLE_2D(_SlotTex, vs_TEXCOORD0).rgb, clamp(_HasSlotTex, 0.0, 1.0));
#ifdef SHELL_FRONT
    fragColor = vec4(_Color.rgb * tint + vec3(0.5) * vs_RIM, clamp(_Color.a + vs_RIM * 0.5, 0.0, 1.0));
#else
    fragColor = vec4(_Color.rgb * tint * 0.35, 1.0);
#endif
}
#endif
