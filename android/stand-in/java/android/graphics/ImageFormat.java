package android.graphics;

/** Stand-in declaring only what ImageProxies uses. */
public class ImageFormat {
  public static final int YUV_420_888 = 0x23;
}
