// A machine's lamp lit by the beat: dim at rest, lit by its lever and its
// input's glow, pulsing as the beat's progress runs, whitened by the third
// response.
#include "StageMacros.glsl"
#include "PositionVertex.glsl"
#ifdef FRAGMENT
precision mediump float;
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
