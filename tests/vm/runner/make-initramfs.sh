#!/bin/bash
# make-initramfs.sh OUT_DIR
# Packs a busybox initramfs for the VM tests into OUT_DIR/initramfs.gz and copies the kernel
# it belongs to into OUT_DIR/kernel. The initramfs holds busybox, /init and the kernel modules
# that the guest needs before it can see this machine's files (virtio 9p) and those that give
# the HID stack (uhid, usbhid, dummy_hcd, the HID gadget function, usbip's vhci_hcd). Exit 77:
# a tool is missing.
set -euo pipefail
out=$1
here=$(cd "$(dirname "$0")" && pwd)

kernel=$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1 || true)
[ -n "$kernel" ] || { echo "no kernel in /boot: install linux-image-amd64"; exit 77; }
[ -r "$kernel" ] || { echo "$kernel is not readable by this user"; exit 77; }
release=${kernel#/boot/vmlinuz-}
[ -d "/lib/modules/$release" ] || { echo "no modules for $release in /lib/modules"; exit 77; }
busybox=$(command -v busybox || true)
[ -n "$busybox" ] || { echo "busybox not found: install busybox-static"; exit 77; }
ldd "$busybox" >/dev/null 2>&1 && { echo "$busybox is dynamically linked: install busybox-static"; exit 77; }
command -v cpio >/dev/null || { echo "cpio not found: install cpio"; exit 77; }
command -v modprobe >/dev/null || [ -x /sbin/modprobe ] || { echo "modprobe not found: install kmod"; exit 77; }
PATH=$PATH:/sbin:/usr/sbin

wanted="virtio_pci 9pnet_virtio 9p uhid hid-generic usbhid dummy_hcd usb_f_hid vhci-hcd"
root=$(mktemp -d "$out/initramfs.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/bin" "$root/modules" "$root/proc" "$root/sys" "$root/dev" "$root/host" \
         "$root/exchange"
cp "$busybox" "$root/bin/busybox"
cp "$here/guest-init.sh" "$root/init"
chmod 755 "$root/init"

# Modules in load order, each after those it depends on, each once.
: > "$root/modules/order"
for module in $wanted; do
    modprobe --set-version "$release" --show-depends "$module" | while read -r verb file _; do
        [ "$verb" = insmod ] || continue
        name=$(basename "$file"); name=${name%%.ko*}
        grep -qx "$name" "$root/modules/order" && continue
        case "$file" in
            *.ko.xz) xz -dc "$file" ;;
            *.ko.zst) zstd -qdc "$file" ;;
            *.ko.gz) gzip -dc "$file" ;;
            *) cat "$file" ;;
        esac > "$root/modules/$name.ko"
        echo "$name" >> "$root/modules/order"
    done
done

(cd "$root" && find . | cpio --quiet -o -H newc | gzip -1) > "$out/initramfs.gz.new"
# Replaced by renames: a VM starting meanwhile reads a whole old or a whole new file.
mv "$out/initramfs.gz.new" "$out/initramfs.gz"
cp "$kernel" "$out/kernel.new" && mv "$out/kernel.new" "$out/kernel"
echo "$release" > "$out/kernel-release"
