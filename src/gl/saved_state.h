// The host's GL state that LumivexGlEnhancer::process changes, saved when it starts and
// restored before it returns, and the state its draws need set on top.
#pragma once

#include <GLES3/gl3.h>

#include "gl/gl_programs.h"

namespace orvan {
namespace gl {

constexpr int kUnits = 3;  // texture units the enhancer uses: frame, tone bank, block parameters

class SavedState {
 public:
  SavedState(GLenum inputTarget, GLuint inputTexture, bool external) : external(external) {
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    for (int unit = 0; unit < kUnits; ++unit) {
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
      glGetIntegerv(GL_TEXTURE_BINDING_2D, &textures2d[unit]);
      if (external) glGetIntegerv(kTextureBindingExternal, &texturesExternal[unit]);
      glGetIntegerv(GL_SAMPLER_BINDING, &samplers[unit]);
    }
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
    for (int i = 0; i < kPixelStoreCount; ++i) glGetIntegerv(kPixelStores[i], &pixelStores[i]);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    for (int i = 0; i < kSwitchCount; ++i) switches[i] = glIsEnabled(kSwitches[i]);
    // The input, bound on unit 0 from here on.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(inputTarget, inputTexture);
  }

  // Everything process needs, set on top of the saved state where the host's differs (restore
  // puts back only that). The input is read through inputSampler (nearest, clamped), so its own
  // filters, which may want mipmaps it lacks and then read as black, are never changed; units 1
  // and 2 hold the enhancer's own textures.
  void setForDraws(GLuint inputSampler) const {
    glBindSampler(0, inputSampler);
    for (int unit = 1; unit < kUnits; ++unit)
      if (samplers[unit] != 0) glBindSampler(static_cast<GLuint>(unit), 0);
    if (packBuffer != 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    if (unpackBuffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    for (int i = 0; i < kPixelStoreCount; ++i)
      if (pixelStores[i] != pixelStoreForDraws(i))
        glPixelStorei(kPixelStores[i], pixelStoreForDraws(i));
    if (!colourMaskOpen()) glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    for (int i = 0; i < kSwitchCount; ++i)
      if (switches[i] == GL_TRUE) glDisable(kSwitches[i]);
  }

  void restore() const {
    for (int unit = 0; unit < kUnits; ++unit) {
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(textures2d[unit]));
      if (external) glBindTexture(kTextureExternal, static_cast<GLuint>(texturesExternal[unit]));
      if (unit == 0 || samplers[unit] != 0)
        glBindSampler(static_cast<GLuint>(unit), static_cast<GLuint>(samplers[unit]));
    }
    glActiveTexture(static_cast<GLenum>(activeUnit));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glUseProgram(static_cast<GLuint>(program));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // process's own binds of these buffers end with 0 bound.
    if (packBuffer != 0) glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
    if (unpackBuffer != 0) glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
    for (int i = 0; i < kPixelStoreCount; ++i)
      if (pixelStores[i] != pixelStoreForDraws(i)) glPixelStorei(kPixelStores[i], pixelStores[i]);
    if (!colourMaskOpen()) glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    for (int i = 0; i < kSwitchCount; ++i)
      if (switches[i] == GL_TRUE) glEnable(kSwitches[i]);
  }

  GLint currentProgram() const { return program; }

 private:
  static constexpr int kPixelStoreCount = 8;
  static constexpr GLenum kPixelStores[kPixelStoreCount] = {
      GL_PACK_ALIGNMENT,   GL_PACK_ROW_LENGTH,   GL_PACK_SKIP_PIXELS,   GL_PACK_SKIP_ROWS,
      GL_UNPACK_ALIGNMENT, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_SKIP_ROWS};
  static constexpr int kSwitchCount = 7;
  static constexpr GLenum kSwitches[kSwitchCount] = {
      GL_BLEND,     GL_SCISSOR_TEST, GL_DEPTH_TEST,        GL_STENCIL_TEST,
      GL_CULL_FACE, GL_DITHER,       GL_RASTERIZER_DISCARD};

  // Alignment 1, no row length, no skips.
  static GLint pixelStoreForDraws(int i) {
    return kPixelStores[i] == GL_PACK_ALIGNMENT || kPixelStores[i] == GL_UNPACK_ALIGNMENT ? 1 : 0;
  }
  bool colourMaskOpen() const {
    return colourMask[0] == GL_TRUE && colourMask[1] == GL_TRUE && colourMask[2] == GL_TRUE &&
           colourMask[3] == GL_TRUE;
  }

  bool external;
  GLint activeUnit = GL_TEXTURE0;
  GLint textures2d[kUnits] = {};
  GLint texturesExternal[kUnits] = {};
  GLint samplers[kUnits] = {};
  GLint readFramebuffer = 0, drawFramebuffer = 0, program = 0, vertexArray = 0;
  GLint viewport[4] = {};
  GLint packBuffer = 0, unpackBuffer = 0;
  GLint pixelStores[kPixelStoreCount] = {};
  GLboolean colourMask[4] = {};
  GLboolean switches[kSwitchCount] = {};
};

}  // namespace gl
}  // namespace orvan
