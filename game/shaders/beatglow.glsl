// A machine's lamp lit by the beat: dim at rest, lit by its lever and its
// input's glow, pulsing as the beat's progress runs, whitened by the third
// response.
#if __VERSION__ >= 300
#define VS_IN in
#else
#define VS_IN attribute
#endif
#ifdef VERTEX
uniform highp mat4 velmo_MatrixVP;
uniform highp mat4 velmo_ObjectToWorld;
VS_IN highp vec4 in_POSITION0;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
}
#endif
#ifdef FRAGMENT
precision mediump float;
#if __VERSION__ >= 300
layout(location = 0) out mediump vec4 fragColor;
#else
#define fragColor gl_FragColor
#endif
uniform mediump vec4 _Color;
uniform mediump float _BeatProgress;
uniform mediump float _BeatLevel;
uniform mediump float _BeatResponseA;
uniform mediump float _BeatResponseB;
uniform mediump float _BeatResponseC;
void main()
{
    float pulse = clamp(_BeatResponseB, 0.0, 1.0) * (1.0 - clamp(_BeatProgress, 0.0, 1.0));
    float glow = clamp(max(_BeatLevel * 0.5, _BeatResponseA) + pulse * 0.5, 0.0, 1.0);
    vec3 lit = mix(_Color.rgb * 0.25, _Color.rgb, glow);
    fragColor = vec4(mix(lit, vec3(1.0), clamp(_BeatResponseC, 0.0, 1.0) * 0.5), _Color.a);
}
#endif
