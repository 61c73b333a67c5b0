// The maker's addresses shown in Help and used by the troubleshooting mail.
// They are settings of this build; change them here and nowhere else.
export const PRODUCT_WEBSITE = "https://tallowick.com/morvale";
export const SUPPORT_EMAIL = "support@tallowick.com";

/** The link text of the web site: its host name. */
export function websiteHost(url: string = PRODUCT_WEBSITE): string {
  try {
    return new URL(url).host;
  } catch {
    return url;
  }
}
