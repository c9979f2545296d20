package com.orvan.lumivex;

/** How the U and V planes of a YUV_420_888 image lie in memory. */
public enum ChromaLayout {
  /** One interleaved block V,U,V,U... (pixel stride 2, equal row strides, V one byte before U). */
  NV21,
  /** One interleaved block U,V,U,V... (U one byte before V); the engine treats V and U alike. */
  NV12,
  /** Anything else (planar, or apart): the pairs are gathered into a buffer of the enhancer's. */
  GATHERED
}
