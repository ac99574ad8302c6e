"""The wheel's one build step beyond pyproject.toml: the producer library inside makes it a
platform wheel whose files install into platlib (Root-Is-Purelib: false), though no module
of it is compiled against Python, so it stays tagged py3-none-PLATFORM for any Python 3."""

from setuptools import Distribution, setup
from wheel.bdist_wheel import bdist_wheel


class LibraryDistribution(Distribution):
    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    def get_tag(self):
        return "py3", "none", self.plat_name.replace("-", "_").replace(".", "_")


setup(distclass=LibraryDistribution, cmdclass={"bdist_wheel": PlatformWheel})
