// The cube-face filters: a full-face quad whose corners carry the face's
// directions. COPY samples "_MainTex" at "_Level"; BLUR averages a square of
// (2 radius + 1)^2 texels of "_MainTex" at "_Level" around the direction;
// BLEND lerps "_TexA" and "_TexB" at "_Level" by "_value".
#include "StageMacros.glsl"
#if __VERSION__ >= 300
#define SAMPLE_CUBE_LOD(s, d, l) textureLod(s, d, l)
#else
#define SAMPLE_CUBE_LOD(s, d, l) textureCube(s, d)
#endif
#ifdef VERTEX
uniform highp mat4 velmo_ObjectToWorld;
uniform highp mat4 velmo_MatrixVP;
VS_IN highp vec4 in_POSITION0;
VS_IN highp vec3 in_TEXCOORD0;
VARYING_OUT highp vec3 vs_TEXCOORD0;
void main()
{
    gl_Position = velmo_MatrixVP * (velmo_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0;
}
#endif
#ifdef FRAGMENT
precision highp float;
#if __VERSION__ >= 300
layout(location = 0) out highp vec4 fragColor;
#else
#define fragColor gl_FragColor
#endif
VARYING_IN highp vec3 vs_TEXCOORD0;
uniform highp float _Level;
#ifdef BLEND
uniform highp samplerCube _TexA;
uniform highp samplerCube _TexB;
uniform highp float _value;
void main()
{
    fragColor = mix(SAMPLE_CUBE_LOD(_TexA, vs_TEXCOORD0, _Level), SAMPLE_CUBE_LOD(_TexB, vs_TEXCOORD0, _Level), _value);
}
#else
uniform highp samplerCube _MainTex;
#ifdef BLUR
uniform highp float _Texel;
uniform highp float _Scale;
uniform highp float _Radius;
void main()
{
    // Steps of one texel across the face (a face spans -1..1).
    highp vec3 d = vs_TEXCOORD0;
    highp vec3 a = abs(d);
    highp vec3 u = a.x >= a.y && a.x >= a.z ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
    highp vec3 v = a.y >= a.x && a.y >= a.z ? vec3(0.0, 0.0, 1.0) : vec3(0.0, 1.0, 0.0);
    highp float step = 2.0 * _Texel * _Scale;
    highp vec4 sum = vec4(0.0);
    highp float count = 0.0;
    for (int i = -3; i <= 3; ++i)
    {
        for (int j = -3; j <= 3; ++j)
        {
            if (abs(float(i)) > _Radius || abs(float(j)) > _Radius)
                continue;
            sum += SAMPLE_CUBE_LOD(_MainTex, d + (float(i) * u + float(j) * v) * step, _Level);
            count += 1.0;
        }
    }
    fragColor = sum / max(count, 1.0);
}
#else
void main()
{
    fragColor = SAMPLE_CUBE_LOD(_MainTex, vs_TEXCOORD0, _Level);
}
#endif
#endif
#endif
