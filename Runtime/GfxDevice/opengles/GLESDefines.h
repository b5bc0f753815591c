/*
 * Lets code built against the ES headers name desktop GL functions and enums, so that one backend
 * can drive both kinds of context. The function-pointer types describe signatures alone; a pointer
 * of such a type still has to be resolved at run time and may be null. The enums carry their
 * standard GL values, and those without an #ifndef rely on the ES headers not defining the same
 * name with different text.
 */
#pragma once
// OpenGL ES headers plus the desktop-only enums and entry-point types that the
// backend uses on desktop core contexts.

#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>

// Desktop GL takes the clear depth as a double, while the ES call glClearDepthf takes a float, so
// the two pointer types are not interchangeable.
typedef void (GL_APIENTRYP PFNGLCLEARDEPTHPROC)(GLdouble depth);
typedef void (GL_APIENTRYP PFNGLDRAWBUFFERPROC)(GLenum buf);
typedef void (GL_APIENTRYP PFNGLFRAMEBUFFERTEXTURE3DPROC)(GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level, GLint zoffset);
typedef void (GL_APIENTRYP PFNGLGETQUERYOBJECTUI64VPROC)(GLuint id, GLenum pname, GLuint64* params);
typedef void (GL_APIENTRYP PFNGLPOLYGONMODEPROC)(GLenum face, GLenum mode);
typedef void (GL_APIENTRYP PFNGLTEXIMAGE2DMULTISAMPLEPROC)(GLenum target, GLsizei samples, GLenum internalformat, GLsizei width, GLsizei height, GLboolean fixedsamplelocations);
typedef void (GL_APIENTRYP PFNGLGETTEXTUREPARAMETERIVPROC)(GLuint texture, GLenum pname, GLint* params);
typedef void (GL_APIENTRYP PFNGLGETTEXTURELEVELPARAMETERIVPROC)(GLuint texture, GLint level, GLenum pname, GLint* params);
typedef void (GL_APIENTRYP PFNGLTEXTUREVIEWPROC)(GLuint texture, GLenum target, GLuint origtexture, GLenum internalformat, GLuint minlevel, GLuint numlevels, GLuint minlayer, GLuint numlayers);
typedef void (GL_APIENTRYP PFNGLTEXPAGECOMMITMENTARBPROC)(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width, GLsizei height, GLsizei depth, GLboolean commit);

// Desktop OpenGL enums missing from the ES headers.
#ifndef GL_MIRROR_CLAMP_TO_EDGE
#define GL_MIRROR_CLAMP_TO_EDGE 0x8743
#endif
// The logic operations fill 0x1500 to 0x150F. 0x150A is absent from this run because it is
// GL_INVERT, which the ES headers already define for stencil operations.
#define GL_CLEAR 0x1500
#define GL_AND 0x1501
#define GL_AND_REVERSE 0x1502
#define GL_COPY 0x1503
#define GL_AND_INVERTED 0x1504
#define GL_NOOP 0x1505
#define GL_XOR 0x1506
#define GL_OR 0x1507
#define GL_NOR 0x1508
#define GL_EQUIV 0x1509
#define GL_OR_REVERSE 0x150B
#define GL_COPY_INVERTED 0x150C
#define GL_OR_INVERTED 0x150D
#define GL_NAND 0x150E
#define GL_SET 0x150F
#define GL_LINE_SMOOTH 0x0B20
#define GL_POLYGON_OFFSET_LINE 0x2A02
#define GL_MULTISAMPLE 0x809D
#define GL_TEXTURE_CUBE_MAP_SEAMLESS 0x884F
#define GL_PROGRAM_POINT_SIZE 0x8642
#define GL_DEPTH_CLAMP 0x864F
#define GL_LINE 0x1B01
#define GL_FILL 0x1B02
#ifndef GL_FRAMEBUFFER_SRGB
#define GL_FRAMEBUFFER_SRGB 0x8DB9
#endif
#ifndef GL_CLIP_DISTANCE0
// Further clip planes follow in sequence, so plane i is GL_CLIP_DISTANCE0 + i; plane 2 is 0x3002.
#define GL_CLIP_DISTANCE0 0x3000
#endif
#define GL_ALPHA16_EXT 0x803E
#define GL_COMPRESSED_RED_RGTC1 0x8DBB
#define GL_COMPRESSED_SIGNED_RED_RGTC1 0x8DBC
#define GL_COMPRESSED_RG_RGTC2 0x8DBD
#define GL_COMPRESSED_SIGNED_RG_RGTC2 0x8DBE
#define GL_COMPRESSED_RGBA_BPTC_UNORM 0x8E8C
#define GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM 0x8E8D
#define GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT 0x8E8E
#define GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT 0x8E8F
