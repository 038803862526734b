#!/bin/busybox sh
# PID 1 of the test VM. Loads the modules, shows the host's root read-only at /host with the
# guest's own /proc, /sys, /dev, configfs and fresh /tmp and /run, the folders the host shares
# at their own paths, then runs the test command chrooted into it. Its output and exit status
# go to the exchange folder shared with the host.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc none /proc
mount -t sysfs none /sys
mount -t devtmpfs none /dev
echo 1 > /proc/sys/kernel/printk

give_up() {
    echo "guest: $*" > /dev/console
    echo "guest: $*" >> /exchange/vm-output.log 2>/dev/null
    poweroff -f
}
for module in $(cat /modules/order); do
    insmod "/modules/$module.ko" || echo "guest: insmod $module failed" > /dev/console
done

mount -t 9p -o trans=virtio,version=9p2000.L,rw,cache=none,msize=262144 exchange /exchange ||
    give_up "cannot mount the exchange folder"
mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=262144 hostroot /host ||
    give_up "cannot mount the host's root"
echo started > /exchange/vm-started

for fs in proc:proc sysfs:sys devtmpfs:dev configfs:sys/kernel/config; do
    mount -t "${fs%%:*}" none "/host/${fs#*:}" 2>/dev/null
done
mkdir -p /host/dev/pts /host/dev/shm
mount -t devpts none /host/dev/pts
mount -t tmpfs -o mode=1777 none /host/dev/shm
mount -t tmpfs -o mode=1777 none /host/tmp
mount -t tmpfs -o mode=755 none /host/run
mkdir -p /host/run/udev /host/run/lock

# The exchange folder and the shared host folders at their host paths, parents first (the host
# lists them in that order). Under the fresh /tmp the mount points are made in the tmpfs.
while read -r tag mode path; do
    [ -n "$tag" ] || continue
    mkdir -p "/host$path" 2>/dev/null
    case "$mode" in
        bind) mount --bind /exchange "/host$path" ;;
        ro) mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose,msize=262144 "$tag" "/host$path" ;;
        *) mount -t 9p -o trans=virtio,version=9p2000.L,rw,cache=none,msize=262144 "$tag" "/host$path" ;;
    esac || give_up "cannot show $path in the guest"
done < /exchange/vm-shares

hostname zephan-vm
ip link set lo up 2>/dev/null
chroot /host /bin/sh "$(cat /exchange/vm-host-path)/vm-command.sh" > /exchange/vm-output.log 2>&1 < /dev/null
echo $? > /exchange/vm-status
sync
umount /exchange
poweroff -f
